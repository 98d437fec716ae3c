#pragma once
// The in-program log viewer: the most recent log lines as a collection of
// items (local time, level name, text). A viewer attaches itself to the log
// sink when it enters work mode and receives the sink's ring first, then
// every new line. The list is trimmed a third at a time once it reaches
// MsgDepth lines.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Colvane/LoggerViewer/LogSink.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "Platform/Ui/UiPoster.h"

namespace LogView {

class LoggerViewItem final : public Core::BizObjImpl<LoggerViewItem, Core::BizObj> {
public:
    Core::DateTimeAttr<LoggerViewItem, 0> Time;  // local time of the line, whole seconds
    Core::StringAttr<LoggerViewItem, 1> Type;  // "Trace" ... "Critical"; empty for other levels
    Core::StringAttr<LoggerViewItem, 2> Text;

    static void DeclareAttrs(Decl& d);
};

class LoggerViewer final : public Core::BizObjImpl<LoggerViewer, Core::BizObj>, public Visual::ILoggerViewer {
public:
    static constexpr int kDefaultDepth = 100;

    Core::IntAttr<LoggerViewer, 0> MsgDepth{kDefaultDepth};
    Core::One2ManyAssocAttr<LoggerViewer, LoggerViewItem, 1> Msgs;

    static void DeclareAttrs(Decl& d);

    // Work mode: empties the list and attaches to the log sink, which
    // replays its ring into it.
    void OnModeChanged(Core::BizObjMode mode) override;
    // Appends the line, trimming first; never throws.
    void AddLogMessage(const Visual::LogLine& line) override;

    // How many of the oldest lines go before a new one is added to a list of
    // `count` lines: none below the depth, else a third of the depth (at
    // least one) plus whatever the list holds beyond the depth.
    static std::size_t LinesToDrop(std::size_t count, int depth);
    // "Trace" ... "Critical" for the levels 0 to 5, empty otherwise.
    static std::string LevelName(int level);

    std::shared_ptr<LoggerViewItem> MakeItem(const Visual::LogLine& line);
};

// "Show log file location": opens the folder of the log file in the
// desktop's file manager. The opener runs off the UI thread; once it has
// ended, a box says that the folder opened, or why not.
class ShowLogFilePrc final : public Core::BizObjImpl<ShowLogFilePrc, Core::IProcess> {
public:
    static void DeclareAttrs(Decl& d) { d.Final(); }

    // Starts the opening and answers true at once, with no message: what
    // came of it is shown when the opener ends.
    bool Run(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages) override;
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall& call) override { return {}; }
    bool IsAvailable(const Core::IBizObjPtr&, const std::vector<Core::IBizObjPtr>&) override { return true; }

    // What came of opening the folder, as the trader reads it.
    using Report = std::function<void(bool opened, const std::vector<std::string>& lines)>;
    // Opens the folder on a thread of its own and, once the opener has
    // ended, hands what came of it to report on the loop of poster (nothing
    // when that loop is gone).
    static void OpenFolder(const std::string& folder, const Platform::Ui::UiPoster& poster, Report report);
};

}  // namespace LogView
