// What the process releases at exit, and in which order: the classes
// registered after the core services first, then the core services (time
// service, then the persistence contexts), the root class's description last.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/CoreServices.h"
#include "CoreObjLib/Meta/IRestriction.h"
#include "CoreObjLib/Meta/Registration.h"
#include "CoreObjLib/Persistent/PersistentCore.h"
#include "CoreObjLib/TimeService.h"

namespace {

// A restriction that says when its class description releases it.
class Noisy final : public Core::Meta::IRestriction {
public:
    Noisy(const Core::Meta::IAttrInfo& attr, const char* owner) : IRestriction(attr), owner_(owner) {}
    ~Noisy() override { std::fprintf(stderr, "%s\n", owner_); }
    bool Check(Core::IBizObj&) const override { return true; }
    const char* GetName() const override { return "Noisy"; }

private:
    const char* owner_;
};

class NoisyTime final : public Core::ITimeService {
public:
    ~NoisyTime() override { std::fputs("time\n", stderr); }
    Core::DateTime Now() const override { return {}; }
};

class NoisyContext final : public Core::Persistent::IContext {
public:
    ~NoisyContext() override { std::fputs("context\n", stderr); }
};

class Late : public Core::BizObjImpl<Late, Core::BizObj> {};

const Core::Meta::ClassRow kLate[] = {COLVANE_CLASS_ROW(, Late, Core::Meta::kReal, 666)};

void BuildAndExit()
{
    using Core::Meta::ClassInfo;
    Core::Meta::RegisterProgramClasses();
    Core::Meta::RegisterClasses(kLate);
    auto& root = ClassInfo<Core::BizObj>::Instance();
    auto& late = ClassInfo<Late>::Instance();
    late.Initialize();
    root.AddRestriction(std::make_unique<Noisy>(root.GetAttrInfoById(0), "BizObj"));
    late.AddRestriction(std::make_unique<Noisy>(root.GetAttrInfoById(0), "Late"));
    Core::CoreServices::Instance().ReplaceTimeService(std::make_unique<NoisyTime>());
    Core::Persistent::PersistentCore::RegisterContext(std::make_unique<NoisyContext>());
    std::exit(0);
}

TEST(ExitRelease, ClassesThenCoreServicesThenTheRootClass)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(BuildAndExit(), ::testing::ExitedWithCode(0), "^Late\ntime\ncontext\nBizObj\n$");
}

}  // namespace
