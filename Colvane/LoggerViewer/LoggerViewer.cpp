#include "Colvane/LoggerViewer/LoggerViewer.h"

#include <ctime>
#include <thread>

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "Colvane/Shell/AppPaths.h"
#include "Colvane/Visual/UiContext.h"
#include "CoreObjLib/Process/VisualActions.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/System/ShellOpen.h"
#include "Platform/System/ThreadCheck.h"
#include "Platform/Ui/UiLoop.h"

namespace LogView {

void LoggerViewItem::DeclareAttrs(Decl& d)
{
    d.Final();
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, Time);
    COLVANE_ATTR(d, Type);
    COLVANE_ATTR(d, Text);
}

void LoggerViewer::DeclareAttrs(Decl& d)
{
    d.Final();
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, MsgDepth);
    COLVANE_ATTR(d, Msgs);
}

void LoggerViewer::OnModeChanged(Core::BizObjMode mode)
{
    if (mode != Core::bomWork)
        return;
    Msgs.Clear();
    auto self = std::static_pointer_cast<LoggerViewer>(shared_from_this());
    if (auto sink = Visual::GetLogSink())
        sink->SetViewer(std::shared_ptr<Visual::ILoggerViewer>(self, static_cast<Visual::ILoggerViewer*>(self.get())));
}

std::size_t LoggerViewer::LinesToDrop(std::size_t count, int depth)
{
    const std::size_t bound = depth > 0 ? static_cast<std::size_t>(depth) : 0;
    if (count < bound || count == 0)
        return 0;
    const std::size_t third = bound / 3 > 0 ? bound / 3 : 1;
    const std::size_t drop = count - bound + third;
    return drop < count ? drop : count;
}

std::string LoggerViewer::LevelName(int level)
{
    static const char* const kNames[] = {"Trace", "Debug", "Info", "Warning", "Error", "Critical"};
    return level >= 0 && level < 6 ? kNames[level] : "";
}

std::shared_ptr<LoggerViewItem> LoggerViewer::MakeItem(const Visual::LogLine& line)
{
    auto item = LoggerViewItem::Create();
    item->Text = line.Text;
    item->Type = LevelName(line.Level);
    // Whole seconds, floored also before 1970.
    std::int64_t seconds = line.Time / 10'000'000;
    if (line.Time % 10'000'000 < 0)
        --seconds;
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (::localtime_r(&t, &local)) {
        const boost::gregorian::date day(static_cast<unsigned short>(local.tm_year + 1900),
                                         static_cast<unsigned short>(local.tm_mon + 1),
                                         static_cast<unsigned short>(local.tm_mday));
        item->Time = Core::DateTime(day, boost::posix_time::time_duration(local.tm_hour, local.tm_min, local.tm_sec));
    }
    return item;
}

void LoggerViewer::AddLogMessage(const Visual::LogLine& line)
{
    COLVANE_DCHECK_UI_THREAD();
    try {
        const std::size_t drop = LinesToDrop(Msgs.GetCount(), MsgDepth.Get());
        for (std::size_t i = 0; i < drop; ++i)
            Msgs.DeleteObject(Msgs.GetObjectAt(0));
        auto item = MakeItem(line);
        Msgs.AddObject(item);
        item->SetMode(Core::bomWork);
    }
    QV_CATCH_ALL_LOG
}

bool ShowLogFilePrc::Run(Core::ProcessCall& call, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    const std::int32_t owner = call.ownerWindow;
    auto self = std::static_pointer_cast<ShowLogFilePrc>(shared_from_this());
    OpenFolder(Colvane::GetLogFolder(), Visual::GetUiContext().loop->Poster(),
               [owner, self](bool opened, const std::vector<std::string>& lines) {
                   Visual::ShowProcessResult(owner, *self, opened, lines);
               });
    return true;
}

void ShowLogFilePrc::OpenFolder(const std::string& folder, const Platform::Ui::UiPoster& poster, Report report)
{
    std::thread([folder, poster, report = std::move(report)]() mutable {
        const auto outcome = Platform::System::OpenInShellChecked(folder);
        std::vector<std::string> lines;
        if (outcome.opened) {
            lines.push_back(fmt::format("The log folder '{}' is open in the file manager.", folder));
        } else {
            lines.push_back(fmt::format("Can't open the log folder '{}'", folder));
            lines.push_back(outcome.error);
        }
        poster.Post(
            [report = std::move(report), opened = outcome.opened, lines = std::move(lines)] { report(opened, lines); });
    }).detach();
}

}  // namespace LogView
