#!/usr/bin/env bash
# Plants one wrong include at a time in a small tree and expects the layering
# check to fail and name it; the same tree without it passes.
set -euo pipefail
check=$1
tree=$2
rm -rf "$tree"
mkdir -p "$tree"/{Platform/Ui,CoreObjLib,Protocol/Packets,ClientBizObjLib/{Schedule,Instruments,MarketDepth,Accounting,Execution},Colvane/Remote,SimServer}
for f in Platform/Ui/UiLoop.h CoreObjLib/BizObj.h Protocol/Packets/Packets.h ClientBizObjLib/DomainModule.h \
         ClientBizObjLib/Instruments/Instrument.h ClientBizObjLib/MarketDepth/Quote.h ClientBizObjLib/Accounting/Account.h \
         ClientBizObjLib/Execution/Order.h Colvane/Remote/Client.h SimServer/SimServer.h; do
  echo '#pragma once' > "$tree/$f"
done
cat > "$tree/ClientBizObjLib/MarketDepth/Quote.cpp" <<'CPP'
#include "ClientBizObjLib/DomainModule.h"
#include "ClientBizObjLib/Instruments/Instrument.h"
#include "CoreObjLib/BizObj.h"
#include "Protocol/Packets/Packets.h"
CPP
cat > "$tree/Colvane/Remote/Client.cpp" <<'CPP'
#include "ClientBizObjLib/Accounting/Account.h"
#include "Protocol/Packets/Packets.h"
CPP
# Climbing inside its own layer stays allowed, as do library headers.
cat >> "$tree/ClientBizObjLib/MarketDepth/Quote.cpp" <<'CPP'
#include "../Instruments/Instrument.h"
#include <vector>
#include <boost/asio.hpp>
CPP
python3 "$check" "$tree" || { echo "the clean tree failed"; exit 1; }

# Every wrong include is planted at once, each on a line of its own, and the
# one run of the check must report each of them at its line, with its
# reason, and nothing else (python starts slowly: one run, not one per case).
expected=()
plant_line() {  # file, include line, expected text
  local file=$1 line=$2 text=$3
  [ -f "$tree/$file" ] || touch "$tree/$file"
  echo "$line" >> "$tree/$file"
  expected+=("$file:$(wc -l < "$tree/$file"): |: $text")
}
plant() {  # file, quoted include, expected text
  plant_line "$1" "#include \"$2\"" "$3"
}
plant ClientBizObjLib/MarketDepth/Quote.cpp Colvane/Remote/Client.h "ClientBizObjLib may not include Colvane"
plant Protocol/Packets/Packets.h ClientBizObjLib/DomainModule.h "Protocol may not include ClientBizObjLib"
plant CoreObjLib/BizObj.h Protocol/Packets/Packets.h "CoreObjLib may not include Protocol"
plant Platform/Ui/UiLoop.h CoreObjLib/BizObj.h "Platform may not include CoreObjLib"
plant SimServer/SimServer.h Colvane/Remote/Client.h "SimServer may not include Colvane"
plant Colvane/Remote/Client.h SimServer/SimServer.h "Colvane may not include SimServer"
# SimServer may use the price model of the domain and nothing else of it.
plant SimServer/SimServer.h ClientBizObjLib/Instruments/Instrument.h "SimServer may not include ClientBizObjLib"
plant SimServer/SimServer.h ClientBizObjLib/PricingExtra/Model.h "SimServer may not include ClientBizObjLib"
plant ClientBizObjLib/Instruments/Instrument.h ClientBizObjLib/MarketDepth/Quote.h "module Instruments may not include module MarketDepth"
# The accounts use the orders' module; the orders never the accounts'.
plant ClientBizObjLib/Execution/Order.h ClientBizObjLib/Accounting/Account.h "module Execution may not include module Accounting"
# Angle brackets reach the tree's headers as well; a relative include counts
# as the folder it lands in.
plant_line ClientBizObjLib/MarketDepth/Quote.cpp "#include <Colvane/Remote/Client.h>" "ClientBizObjLib may not include Colvane"
plant_line Protocol/Packets/Packets.h "#include \"../../ClientBizObjLib/DomainModule.h\"" "Protocol may not include ClientBizObjLib"
plant_line CoreObjLib/BizObj.h "#include \"../Protocol/Packets/Packets.h\"" "CoreObjLib may not include Protocol"
# Written without a space or with the digraph, an include is one still.
plant_line Protocol/Packets/Packets.h "#include\"ClientBizObjLib/DomainModule.h\"" "Protocol may not include ClientBizObjLib"
plant_line Protocol/Packets/Packets.h "%:include <ClientBizObjLib/DomainModule.h>" "Protocol may not include ClientBizObjLib"
plant SimServer/SimServer.h ClientBizObjLib/Pricing/../Instruments/Instrument.h "SimServer may not include ClientBizObjLib"
plant_line ClientBizObjLib/Instruments/Instrument.h "#include \"../MarketDepth/Quote.h\"" "module Instruments may not include module MarketDepth"
if out=$(python3 "$check" "$tree"); then
  echo "not caught: the tree with every wrong include passed"; exit 1
fi
for want in "${expected[@]}"; do  # "<file>:<line>: |: <reason>"
  at=${want%%|*} why=${want#*|} found=
  while IFS= read -r got; do
    [[ $got == "$at"* && $got == *"$why" ]] && found=$got
  done <<<"$out"
  [ -n "$found" ] || { echo "not caught: $at ...$why"; echo "report: $out"; exit 1; }
  echo "caught: $found"
done
reported=$(grep -c . <<<"$out")
[ "$reported" -eq "${#expected[@]}" ] || { echo "reported $reported, planted ${#expected[@]}: $out"; exit 1; }
