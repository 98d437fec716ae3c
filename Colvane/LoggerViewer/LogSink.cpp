#include "Colvane/LoggerViewer/LogSink.h"

#include <chrono>
#include <utility>

#include "Platform/System/ThreadCheck.h"

namespace Visual {

namespace {

std::mutex& SinkSlotMutex()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<lv_sink>& SinkSlot()
{
    static std::shared_ptr<lv_sink> sink;
    return sink;
}

}  // namespace

lv_sink::lv_sink(Poster post) : ring_(kRingSize), attachment_(std::make_shared<Attachment>())
{
    attachment_->post = std::move(post);
    set_level(spdlog::level::trace);
}

void lv_sink::SetPoster(Poster post)
{
    Poster old;
    {
        std::lock_guard lock(attachment_->mutex);
        old = std::exchange(attachment_->post, std::move(post));
    }
    // The old poster is destroyed outside the lock: what it holds may log.
}

bool lv_sink::Attachment::Superseded(const ILoggerViewer* target, std::uint64_t postedIn)
{
    std::lock_guard lock(mutex);
    return generation != postedIn && viewer.lock().get() == target;
}

void lv_sink::sink_it_(const spdlog::details::log_msg& msg)
{
    LogLine line;
    line.Level = static_cast<std::int32_t>(msg.level);
    line.Text.assign(msg.payload.data(), msg.payload.size());
    line.Time = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(
                    msg.time.time_since_epoch())
                    .count();
    ring_.push_back(line);

    std::lock_guard lock(attachment_->mutex);
    if (!attachment_->post)
        return;
    if (std::shared_ptr<ILoggerViewer> viewer = attachment_->viewer.lock())
        attachment_->post([attachment = attachment_, generation = attachment_->generation, viewer = std::move(viewer),
                           line = std::move(line)] {
            // Attached again since: the replay of that attachment held this line.
            if (!attachment->Superseded(viewer.get(), generation))
                viewer->AddLogMessage(line);
        });
}

void lv_sink::SetViewer(const std::shared_ptr<ILoggerViewer>& viewer)
{
    COLVANE_DCHECK_UI_THREAD();
    std::vector<LogLine> replay;
    {
        std::lock_guard base(mutex_);
        std::lock_guard lock(attachment_->mutex);
        attachment_->viewer = viewer;
        ++attachment_->generation;
        replay.assign(ring_.begin(), ring_.end());
    }
    // Lines logged from here on are posted to the new viewer and run after
    // this replay, which is on the UI thread already.
    if (viewer)
        for (const LogLine& line : replay)
            viewer->AddLogMessage(line);
}

std::vector<LogLine> lv_sink::Snapshot()
{
    std::lock_guard base(mutex_);
    return {ring_.begin(), ring_.end()};
}

std::shared_ptr<lv_sink> GetLogSink()
{
    std::lock_guard lock(SinkSlotMutex());
    return SinkSlot();
}

void SetLogSink(std::shared_ptr<lv_sink> sink)
{
    std::lock_guard lock(SinkSlotMutex());
    SinkSlot() = std::move(sink);
}

}  // namespace Visual
