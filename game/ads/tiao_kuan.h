// The first-start terms dialog: the player agrees to the privacy policy and the
// user agreement before playing. Agreement is stored as "tongyi" = 1; from then
// on the dialog hides itself before its first frame.
#pragma once

#include <string>

#include "engine/core/object.h"

namespace game {

// The web addresses of the build, from the settings asset "Consent/Links".
// Missing members stay empty (and opening them is refused with a log line).
struct ConsentLinks {
    std::string PrivacyPolicy;
    std::string UserAgreement;
    std::string Facebook;
    std::string Youtube;
};
ConsentLinks LoadConsentLinks();

// Opens an address of the build in the browser; an empty or non-web address is
// refused with a log line naming `what`.
bool OpenBuildLink(const std::string& url, const std::string& what);

class TiaoKuan : public engine::Behaviour {
public:
    static constexpr const char* AgreedKey = "tongyi";

    void Start() override;
    void OpenYinSi();
    void OpenYongHu();
    void TongYi();
    void BuTongYi();
};

}  // namespace game
