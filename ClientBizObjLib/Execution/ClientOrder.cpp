#include "ClientBizObjLib/Execution/ClientOrder.h"

#include <string_view>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "ClientBizObjLib/Execution/OrderProcessor.h"
#include "CoreObjLib/Process/InnerProcess.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TextUtils.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Decimal.h"
#include "Protocol/Packets/Records.h"

namespace Exchange {

namespace {

bool IsCancelable(std::int32_t status) noexcept
{
    return status == OrderStatusType::Pending || status == OrderStatusType::PartFilled;
}

// The statuses in which the order's instrument is watched: it still works.
bool IsWorking(std::int32_t status) noexcept
{
    switch (status) {
    case OrderStatusType::Sending:
    case OrderStatusType::Received:
    case OrderStatusType::Pending:
    case OrderStatusType::Canceling:
    case OrderStatusType::PartFilled: return true;
    default: return false;
    }
}

}  // namespace

ClientOrder::~ClientOrder() = default;

void ClientOrder::DeclareAttrs(Decl& d)
{
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, CanCancel);
    COLVANE_ATTR(d, Symbol);
    COLVANE_ATTR(d, Account);
    COLVANE_ATTR(d, Price);
    COLVANE_ATTR(d, Shares);
    COLVANE_ATTR(d, Status);
    COLVANE_ATTR(d, ID);
    COLVANE_ATTR(d, SharesRest);
    COLVANE_ATTR(d, CreationDate);
    COLVANE_ATTR(d, ExtID);
    COLVANE_ATTR(d, Comment);
    COLVANE_ATTR(d, StatusName);

    auto cancel = Core::InnerProcess::Make<ClientOrder>(&ClientOrder::RunCancel);
    cancel->Name = "Cancel";
    cancel->IsHidden = true;
    d.GetClassInfo().RegisterProcess(cancel);
}

std::shared_ptr<ClientOrder> ClientOrder::Create(const FullOrderData& record, std::weak_ptr<OrderProcessor> processor)
{
    COLVANE_DCHECK_UI_THREAD();
    auto order = ClientOrder::Create(record.OrderId);
    order->processor_ = std::move(processor);
    order->Account = record.Account;
    order->Price = Remote::FromWire(record.Price);
    order->Shares = Remote::FromWire(record.Shares);
    order->ID = record.ID;
    order->SharesRest = Remote::FromWire(record.SharesRest);
    order->CreationDate = record.CreationDate;
    order->Comment = record.Comment;
    // The ticker is the link's key: the link resolves whenever the catalogue
    // holds the instrument, and the order keeps the ticker when it does not.
    order->ticker_ = record.Ticker;
    order->Symbol.SetKey(Core::StringValue(record.Ticker));
    if (IsWorking(record.Status)) {
        if (std::shared_ptr<Instrument> instrument = order->Symbol.Get()) {
            // Watching the quotes is no reason to lose the order.
            try {
                instrument->SubscribeQuotes();
            }
            QV_CATCH_ALL_LOG
        }
    }
    order->SetStatus(record.Status);
    return order;
}

void ClientOrder::SetStatus(std::int32_t status)
{
    Status = status;
    StatusName = OrderStatusType::GetName(status);
    CanCancel = IsCancelable(status);
}

void ClientOrder::Cancel()
{
    COLVANE_DCHECK_UI_THREAD();
    if (!IsCancelable(Status.Get()))
        return;
    // Without its exchange ID the server cannot tell which order to cancel.
    if (ID.Get() == 0) {
        spdlog::info("Not canceling order '{}': it has no ID", ToString());
        return;
    }
    try {
        CanCancel = false;
        const std::string account = Account.Get();
        const std::shared_ptr<OrderProcessor> processor = processor_.lock();
        if (!processor)
            QV_THROW("Not connected to the server");
        processor->CancelOrder(account, ID.Get());
    } catch (...) {
        Core::LogCurrentException(__FILE__, __LINE__);
        // Nothing was asked of the server: the order can still be canceled.
        try {
            CanCancel = IsCancelable(Status.Get());
        }
        QV_CATCH_ALL_LOG
    }
}

bool ClientOrder::RunCancel(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    Cancel();
    return true;
}

namespace {

// A server's text as it goes into one log line: control characters and the
// backslash written as escapes, so that the text cannot end the line or
// forge another.
std::string OneLine(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20 || byte == 0x7f)
                out += fmt::format("\\x{:02x}", byte);
            else
                out += c;
        }
    }
    return out;
}

}  // namespace

std::string ClientOrder::ToString() const
{
    std::string text = fmt::format("{} {}:{}(rest={}) by {} - {}", OneLine(Account.Get()), OneLine(ticker_),
                                   Core::FormatDouble(Shares.Get()), Core::FormatDouble(SharesRest.Get()),
                                   Core::FormatDouble(Price.Get()), StatusName.Get());
    if (const std::int64_t id = ID.Get(); id != 0)
        text += fmt::format("(ID={})", id);
    if (const int extId = ExtID.Get(); extId != 0)
        text += fmt::format("(extID={})", extId);
    if (!Comment.Get().empty())
        text += fmt::format("(comment='{}')", OneLine(Comment.Get()));
    return text;
}

}  // namespace Exchange
