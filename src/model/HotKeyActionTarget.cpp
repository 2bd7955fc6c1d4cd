/*
 * Holds the process-wide action target as a plain pointer; setting it neither takes nor frees
 * ownership.
 */
#include "model/HotKeyActionTarget.h"

namespace {

HotKeyActionTarget*& sharedTarget() {
    static HotKeyActionTarget* target = nullptr;
    return target;
}

} // namespace

HotKeyActionTarget* HotKeyActionTarget::shared() {
    return sharedTarget();
}

void HotKeyActionTarget::setShared(HotKeyActionTarget* target) {
    sharedTarget() = target;
}
