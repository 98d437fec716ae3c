#pragma once
// The log sink of the in-program log viewer. Every line the logger passes on
// is kept in a ring of the last 100 and, while a viewer is attached, handed
// to it on the UI thread. A viewer that attaches first receives the ring,
// oldest first, then every later line exactly once.
//
// The logging library calls sink_it_ on its worker thread under the sink's
// mutex; the sink only copies the line and posts it, it never calls a viewer
// there. SetViewer (UI thread) swaps the viewer and copies the ring under the
// same mutex and replays the copy after releasing it, so a viewer that logs
// while it is being filled never waits for the worker that waits for it.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/circular_buffer.hpp>
#include <spdlog/sinks/base_sink.h>

namespace Visual {

// One log line as the viewer receives it.
struct LogLine {
    std::int32_t Level = 0;  // the logging library's level: 0 trace ... 5 critical, 6 off
    std::string Text;  // the message alone, without time and level
    std::int64_t Time = 0;  // 100-nanosecond ticks since 1970-01-01 00:00:00 UTC
};

class ILoggerViewer {
public:
    virtual ~ILoggerViewer() = default;
    virtual void AddLogMessage(const LogLine& line) = 0;
};

class lv_sink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    static constexpr std::size_t kRingSize = 100;
    // Runs a callable on the UI thread later; it must never block.
    using Poster = std::function<void(std::function<void()>)>;

    explicit lv_sink(Poster post = {});

    // Replaces the way lines reach the UI thread (empty: they are only kept
    // in the ring). Once it returns, the previous poster is never called
    // again, so its owner may go. Any thread.
    void SetPoster(Poster post);

    // Attaches the viewer (replacing any earlier one) and replays the ring
    // into it on the calling thread, oldest first. UI thread.
    void SetViewer(const std::shared_ptr<ILoggerViewer>& viewer);

    // The lines the ring holds now, oldest first.
    std::vector<LogLine> Snapshot();

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override {}

private:
    // The attached viewer and the poster, shared with the hand-overs still
    // queued: a line posted before its viewer attached again was in that
    // replay already and is not handed over a second time.
    struct Attachment {
        std::mutex mutex;  // guards all below; taken after the base mutex
        Poster post;
        std::weak_ptr<ILoggerViewer> viewer;
        std::uint64_t generation = 0;  // counts SetViewer calls
        bool Superseded(const ILoggerViewer* target, std::uint64_t postedIn);
    };

    boost::circular_buffer<LogLine> ring_;
    std::shared_ptr<Attachment> attachment_;
};

// The sink the program's logger feeds, for the viewers to attach to; null
// until the shell sets it.
std::shared_ptr<lv_sink> GetLogSink();
void SetLogSink(std::shared_ptr<lv_sink> sink);

}  // namespace Visual
