#pragma once
// The kit's reference-counted global start and stop. Every
// RCF::init() is matched by one RCF::deinit(); proxies connect only while the
// count is above zero. RCF::RcfInit does both as a scope guard.
namespace RCF {

void init();
void deinit();
bool isInitialised();

class RcfInit {
public:
    RcfInit() { init(); }
    ~RcfInit() { deinit(); }
    RcfInit(const RcfInit&) = delete;
    RcfInit& operator=(const RcfInit&) = delete;
};

}  // namespace RCF
