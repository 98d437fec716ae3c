#pragma once
// A persistence context: a store of business objects with the mappers that
// move one class each in and out of it.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "CoreObjLib/Persistent/IMapper.h"
#include "CoreObjLib/Persistent/TextHash.h"

namespace Core::Persistent {

class IContext {
public:
    IContext() = default;
    IContext(const IContext&) = delete;
    IContext& operator=(const IContext&) = delete;
    virtual ~IContext();

    virtual void Open() {}
    virtual void Close() {}

    // A unit of work: what is written between BeginWork and CommitWork is
    // stored all together or not at all, also across a crash. Units nest
    // (an object's save inside an edit's); RollbackWork drops what the
    // innermost open unit wrote. A store without transactions does nothing.
    // Use WorkUnit rather than these.
    virtual void BeginWork() {}
    virtual void CommitWork() {}
    virtual void RollbackWork() noexcept {}

    // Takes ownership of the mapper and registers it for the class of that
    // name (the name the class is registered under, without namespace); sets
    // the mapper's links to this context and to the class description.
    // Throws when the class already has a mapper here; the first one stays.
    // The class description's own link to its mapper is set by the caller.
    IContext& RegisterMapper(std::string_view className, Meta::IClassInfo* classInfo, std::unique_ptr<IMapper> mapper);

    // The same for a class description, which then also leads to the mapper:
    // this is how a class becomes persistent.
    IContext& RegisterMapper(Meta::IClassInfo& classInfo, std::unique_ptr<IMapper> mapper);

    // The mapper registered for the class of that name, or null.
    IMapper* FindMapper(std::string_view className) const;

    // Opens the context, then initialises every mapper. Failures propagate.
    void Initialize();

    // Destroys the mappers and closes the context; failures are logged only.
    void Shutdown() noexcept;

private:
    std::unordered_map<std::string, std::unique_ptr<IMapper>, TextHash, std::equal_to<>> mappers_;
};

// One unit of work on a context: begun here, committed by Commit, rolled back
// when left without it (an exception). A null context does nothing.
class WorkUnit {
public:
    explicit WorkUnit(IContext* context) : context_(context)
    {
        if (context_)
            context_->BeginWork();
    }
    WorkUnit(const WorkUnit&) = delete;
    WorkUnit& operator=(const WorkUnit&) = delete;
    ~WorkUnit()
    {
        if (context_)
            context_->RollbackWork();
    }
    void Commit()
    {
        if (IContext* context = std::exchange(context_, nullptr))
            context->CommitWork();
    }

private:
    IContext* context_;
};

}  // namespace Core::Persistent
