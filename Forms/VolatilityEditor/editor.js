// What both volatility editors' forms do: the underlying and its series,
// the strikes, the futures price and the refresh; the smile parameters (every
// text field of ".params", by its data-path); the rows with the chosen row's
// default volatilities; the smile chart and "Save to server" (and the
// server's refusal of a volatility sent, when one comes).
var editor = view.GetBizObj(document.body);
var status = document.getElementById("status");
var strikes = document.getElementById("strikes");
var futures = document.getElementById("futures");
var seriesSelect = document.getElementById("series");
var grid = document.getElementById("rows");
var chartEl = document.getElementById("chart");
var auto = document.getElementById("auto");
var refreshTime = document.getElementById("refreshTime");
var row = null;

function say(text, isError) { Bind.status(status, ("" + text).replace(/^\([^)]*:\d+\) /, ""), isError); }
function number(text) { return parseFloat(("" + text).trim().replace(",", ".")); }
function seriesList() { return Bind.seriesOf(editor, "BaseSymbol"); }
function showBase() {
  Bind.showSeries(editor, "BaseSymbol", seriesSelect, document.getElementById("base"));
}

// Fields apply on Enter, Tab or when left (Bind.field); Escape undoes. A
// field being typed into keeps what is typed.
var typing = {};
function onEnter(el, apply, undo) {
  Bind.field(el, apply, undo, function(on) { typing[el.id] = on; }, function() { grid.focus(); });
}
function numberField(obj, el, path, format) {
  var show = function() { el.value = obj() ? obj().GetAttr(path).GetStringValue(format || "%.10g") : ""; };
  onEnter(el, function() {
    if (!obj()) return;
    var v = number(el.value);
    if (isNaN(v)) { say("'" + el.value + "' is not a number", true); show(); return; }
    if (Bind.write(obj(), path, v, function(m) { say(m, true); })) say("", false);
    show();
  }, show);
  return show;
}
var editorFields = [];
var params = document.querySelectorAll(".params input[type=text]");
for (var i = 0; i < params.length; i++)
  editorFields.push(numberField(function() { return editor; }, params[i], params[i].getAttribute("data-path")));
function showParams() {
  for (var i = 0; i < params.length; i++)
    if (!typing[params[i].id]) editorFields[i]();
}
function showState() {
  if (!typing.futures) futures.value = Bind.textOf(editor.GetAttrValue("FuturesLast"));
  if (!typing.strikes) Bind.fill(editor, "AmountStrike", strikes);
  if (!typing.refreshTime) Bind.fill(editor, "Refreshtime", refreshTime);
  auto.checked = !!editor.GetAttrValue("Autorefresh");
}
onEnter(strikes, function() {
  if (!Bind.write(editor, "AmountStrike", strikes.value, function(m) { say(m, true); })) Bind.fill(editor, "AmountStrike", strikes);
}, function() { Bind.fill(editor, "AmountStrike", strikes); });
onEnter(refreshTime, function() {
  var v = parseInt(("" + refreshTime.value).trim(), 10);
  if (isNaN(v) || v < 1) { say("Seconds between refreshes: a whole number from 1", true); Bind.fill(editor, "Refreshtime", refreshTime); return; }
  Bind.write(editor, "Refreshtime", v, function(m) { say(m, true); });
}, function() { Bind.fill(editor, "Refreshtime", refreshTime); });
onEnter(futures, function() {
  var v = number(futures.value);
  if (isNaN(v)) { say("'" + futures.value + "' is not a number", true); showState(); return; }
  Bind.write(editor, "FuturesLast", v, function(m) { say(m, true); });
  futures.value = Bind.textOf(editor.GetAttrValue("FuturesLast"));
}, function() { futures.value = Bind.textOf(editor.GetAttrValue("FuturesLast")); });
auto.addEventListener("change", function() {
  Bind.write(editor, "Autorefresh", auto.checked, function(m) { say(m, true); });
  return true;
});
seriesSelect.addEventListener("change", function() {
  var list = seriesList();
  var i = parseInt("" + seriesSelect.value, 10);
  if (isNaN(i) || i < 0 || i >= list.length) return true;
  try { editor.SetAttrValue("SelectedSeries", list[i]); } catch (err) { say(err.message, true); }
  showBase();
  return true;
});
document.getElementById("refresh").addEventListener("buttonclick", function() {
  try { editor.SetAttrValue("Refresh", true); say("Refreshed", false); } catch (err) { say(err.message, true); }
  return true;
});
document.getElementById("save").addEventListener("buttonclick", function() {
  try { editor.RunProcess("Save", self); } catch (err) { say(err.message, true); }
  grid.focus();
  return true;
});

// The chosen row's default volatilities.
var rowFields = [
  numberField(function() { return row; }, document.getElementById("mm"), "MMVolatility", "%.2f"),
  numberField(function() { return row; }, document.getElementById("pos"), "PosVolatility", "%.2f")
];
function fillRow() {
  var chosen = document.getElementById("chosen");
  chosen.text = row ? "" + (row.GetAttrValue("Ticker.Ticker") || "—") : "No row chosen";
  chosen.setAttribute("class", row ? "" : "muted");
  typing.mm = typing.pos = false;
  rowFields[0](); rowFields[1]();
  document.getElementById("mm").disabled = !row;
  document.getElementById("pos").disabled = !row;
}
function choose() {
  var chosen = grid.GetSelectedObj() || null;
  if (chosen === row) return;
  row = chosen;
  if (row) Bind.follow(row, ["MMVolatility", "PosVolatility"], document.getElementById("chosen"), function() {
    if (!typing.mm) rowFields[0]();
    if (!typing.pos) rowFields[1]();
  });
  fillRow();
}
grid.addEventListener("rowclick", function() { choose(); return false; });
grid.addEventListener("keyup", function() { choose(); return false; });
grid.handleOnInsertRow = function(tr) {
  var obj = grid.GetRowObject(tr);
  if (!obj) return;
  tr.setAttribute("draggable", "true");
  Bind.follow(obj, "StrikeNearFutures", tr, function() {
    if (obj.GetAttrValue("StrikeNearFutures")) tr.setAttribute("class", "near");
    else tr.removeAttribute("class");
  });
};

// A row dragged elsewhere (an option chart, a desk) takes its call along.
Bind.dragRows(grid);

// The chart takes the room beside the rows.
var fitted = { w: 0, h: 0 };
function fit() {
  var size = view.GetClientSize();
  if (!size || size.cx < 300 || size.cy < 200) return;
  var w = Math.max(240, Math.floor(size.cx * 0.4)), h = Math.max(160, size.cy - 150);
  if (w == fitted.w && h == fitted.h) return;
  fitted = { w: w, h: h };
  chartEl.ResizeChart(w, h);
}
fit();
// The pane was resized or shown again.
function handleSize(width, height) { fit(); }
try { chartEl.ShowVolatilitySmile(editor); } catch (err) { say(err.message, true); }

Bind.follow(editor, ["BaseSymbol", "SelectedSeries", "OptionCall"], document.getElementById("base"), function() {
  showBase();
  fit();
  if (row && !grid.GetSelectedObj()) { row = null; fillRow(); }
  var n = editor.GetAttr("OptionCall").size;
  if (!editor.GetAttr("BaseSymbol").value) say("Drop an instrument with options here.", false);
  else if (status.text == "" || /strikes|Drop an instrument/.test(status.text)) say(n + " strikes", false);
});
Bind.follow(editor, ["FuturesLast", "AmountStrike", "Autorefresh", "Refreshtime"], futures, function() { showState(); });
// The server's refusal of a volatility sent: in the status line as well as
// in the message centre.
Bind.follow(editor, ["ServerRefusal"], status, function() {
  var refusal = editor.GetAttrValue("ServerRefusal");
  if (refusal) say(refusal, true);
});
// The smiles' parameters are kept with the form's stored settings, by
// underlying: an editor opened anew on it (its smiles all 0) starts from
// the last ones.
var SMILE = ["OrsinLevel", "OrsinTilt", "OrsinCurve", "OrsinLevel2", "OrsinTilt2", "OrsinCurve2"];
function smileKey() {
  var base = editor.GetAttr("BaseSymbol").value;
  return base ? "smile " + base.GetAttrValue("Ticker") : "";
}
function keepSmile() {
  var key = smileKey();
  if (!key) return;
  var values = [];
  for (var i = 0; i < SMILE.length; i++) values.push(Number(editor.GetAttrValue(SMILE[i])) || 0);
  try { view.SetStoredSettings(key, values.join(" ")); } catch (err) { say(err.message, true); }
}
function takeSmile() {
  var key = smileKey();
  if (!key) return;
  for (var i = 0; i < SMILE.length; i++) if (Number(editor.GetAttrValue(SMILE[i]))) return;
  var kept = ("" + (view.GetStoredSettings(key) || "")).split(" ");
  if (kept.length != SMILE.length) return;
  for (var j = 0; j < SMILE.length; j++) {
    var v = parseFloat(kept[j]);
    if (isFinite(v) && v != 0) Bind.write(editor, SMILE[j], v, function(m) { say(m, true); });
  }
}
takeSmile();
var paramPaths = [];
for (var i = 0; i < params.length; i++) paramPaths.push(params[i].getAttribute("data-path"));
Bind.follow(editor, paramPaths, document.querySelector(".params"), function() { showParams(); keepSmile(); });
Bind.follow(editor, "BaseSymbol", document.getElementById("chosen").parent, function() { takeSmile(); });
document.body.addEventListener("drop", function(e) {
  try { view.Drop(editor, e.data); } catch (err) { say(err.message, true); }
  return true;
});
showBase();
showState();
showParams();
fillRow();
