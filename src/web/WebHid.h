#pragma once

#include <memory>
#include <vector>

#include "link/HidDevice.h"

namespace servoprog::web {

class WebHidDevice;

// The adapters as WebHID shows them. The browser hands out only devices the person granted to
// the page, and asks for one only after a click (RequestDevice), offering only the adapter's
// vendor and product ids. Devices granted earlier arrive at start; the browser's connect and
// disconnect events become arrivals and unplugs, delivered by ProcessEvents. Transfers suspend
// the calling command until the browser answers (sendReport, inputreport events).
class WebHidController : public link::HidController {
public:
    WebHidController();
    ~WebHidController() override;

    // Whether the browser offers WebHID at all.
    static bool Available();
    // Shows the browser's device chooser, filtered to the adapter; only from a click.
    static void RequestDevice();

    void SetListener(link::HidListener* listener) override { listener_ = listener; }
    void ProcessEvents() override;
    link::ClaimResult Claim(std::uint16_t vendorId, std::uint16_t productId) override;
    void Release(link::HidDevice* device) override;

private:
    struct Present {
        int handle = 0;
        link::HidDeviceInfo info;
        WebHidDevice* claimed = nullptr;
    };

    link::HidListener* listener_ = nullptr;
    std::vector<Present> present_;
    std::vector<std::unique_ptr<WebHidDevice>> devices_;
};

}  // namespace servoprog::web
