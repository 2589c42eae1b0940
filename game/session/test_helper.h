// A test hook for the unit picker: grants the unlock of a unit class when the
// pending rewarded-ad state names that class, as the reward dispatcher does.
#pragma once

#include "engine/core/object.h"

namespace game {

class Test : public engine::Behaviour {
public:
    void test1();  // "Cavalary"
    void test2();  // "Tanks"
    void test3();  // "Special"

    // The unlock step: when videoState equals `code`, hide the lock under the
    // tab `lockContainer`, show the class panel `code`, store the setting.
    static void Unlock(const char* code, const char* lockContainer);
};

}  // namespace game
