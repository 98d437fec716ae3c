#pragma once
// A member operation of a business class offered as a process: "Connect" of
// the client, "Save" of the settings, "Start" of a strategy view. The class
// makes it in its attribute declaration; the class metadata adds texts.
//
//   auto connect = Core::InnerProcess::Make(&Client::Connect, &Client::CanConnect);
//   connect->Name = "Connect";
//   d.GetClassInfo().RegisterProcess(connect);
//
//   bool Client::Connect(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages);
//   bool Client::CanConnect();
#include <memory>
#include <string>
#include <vector>

#include "CoreObjLib/IProcess.h"

namespace Core {

namespace DoFuncProxy {

// Runs the operation on the object.
class IDoFunc {
public:
    virtual ~IDoFunc() = default;
    virtual bool Do(ProcessCall& call, const IBizObjPtr& obj, std::vector<std::string>& messages) = 0;
};

// "Inner process '{}' called on object of class '{}'": the object is not of
// the class whose operation the process runs.
[[noreturn]] void ThrowWrongObject(const IBizObj& obj, const Meta::IClassInfo& expected);

template <class T>
class DoFuncImpl final : public IDoFunc {
public:
    using Func = bool (T::*)(ProcessCall&, const IBizObjPtr&, std::vector<std::string>&);
    explicit DoFuncImpl(Func func) noexcept : func_(func) {}

    // Refuses an object of another class before calling the operation.
    bool Do(ProcessCall& call, const IBizObjPtr& obj, std::vector<std::string>& messages) override
    {
        auto* typed = dynamic_cast<T*>(obj.get());
        if (!typed)
            ThrowWrongObject(*obj, Meta::ClassInfo<T>::Instance());
        return (typed->*func_)(call, obj, messages);
    }

private:
    Func func_;
};

}  // namespace DoFuncProxy

namespace IsAvailiableProxy {

// Asks the object whether the operation is possible now.
class IIsAvailableFunc {
public:
    virtual ~IIsAvailableFunc() = default;
    virtual bool IsAvailable(const IBizObjPtr& obj) = 0;
};

template <class T>
class IsAvailableImpl final : public IIsAvailableFunc {
public:
    using Func = bool (T::*)();
    explicit IsAvailableImpl(Func func) noexcept : func_(func) {}

    // An object of another class: not available.
    bool IsAvailable(const IBizObjPtr& obj) override
    {
        auto* typed = dynamic_cast<T*>(obj.get());
        return typed && (typed->*func_)();
    }

private:
    Func func_;
};

}  // namespace IsAvailiableProxy

class InnerProcess : public BizObjImpl<InnerProcess, IProcess> {
public:
    // The class of the visual action (for example "CloseFormAction"); empty:
    // the process runs without a form.
    std::string visualActionClass;

    // A new inner process running the member operation, with the optional
    // availability test.
    template <class T>
    static std::shared_ptr<InnerProcess>
    Make(typename DoFuncProxy::DoFuncImpl<T>::Func func,
         typename IsAvailiableProxy::IsAvailableImpl<T>::Func isAvailable = nullptr)
    {
        auto process = Create();
        process->SetDo(std::make_unique<DoFuncProxy::DoFuncImpl<T>>(func));
        if (isAvailable)
            process->SetIsAvailable(std::make_unique<IsAvailiableProxy::IsAvailableImpl<T>>(isAvailable));
        return process;
    }

    void SetDo(std::unique_ptr<DoFuncProxy::IDoFunc> func) noexcept { do_ = std::move(func); }
    void SetIsAvailable(std::unique_ptr<IsAvailiableProxy::IIsAvailableFunc> func) noexcept
    {
        isAvailable_ = std::move(func);
    }

    bool Run(ProcessCall& call, const IBizObjPtr& obj, std::vector<std::string>& messages) override;
    // The object the operation runs on: the first selected object, else the
    // call's target, of the process's class (see the .cpp).
    IBizObjPtr GetTargetObject(ProcessCall& call) override;
    bool IsAvailable(const IBizObjPtr& target, const std::vector<IBizObjPtr>& selection) override;
    void CheckInit() override;
    std::shared_ptr<VisualAction> CreateVisualAction() override;

    ~InnerProcess() override;

private:
    std::unique_ptr<DoFuncProxy::IDoFunc> do_;
    std::unique_ptr<IsAvailiableProxy::IIsAvailableFunc> isAvailable_;
};

}  // namespace Core
