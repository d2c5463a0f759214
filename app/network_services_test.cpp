// The program's web services: while they live, the shared HTTP client is the pelko-fetch one and
// the shared geocoder Nominatim's; before and after, nothing can reach the network.
#include "app/network_services.h"

#include <gtest/gtest.h>

#include "platform/geocoder.h"
#include "platform/linux/helper_http_client.h"
#include "platform/linux/nominatim_geocoder.h"

namespace pelko {
namespace {

TEST(NetworkServicesTest, InstallsTheLinuxFormsForAsLongAsTheyLive) {
    platform::ManualRunLoop loop;
    platform::RunLoop::setMain(&loop);
    auto offline = [&] {
        std::optional<platform::HttpResult> result;
        platform::HttpRequest request;
        request.url = "https://example.invalid/";
        platform::HttpClient::shared().send(request, [&](platform::HttpResult r) { result = r; });
        loop.runUntilIdle();
        return result && !result->response;
    };
    EXPECT_TRUE(offline());
    EXPECT_FALSE(dynamic_cast<platform::NominatimGeocoder*>(&platform::Geocoder::shared()));
    {
        NetworkServices network(loop);
        EXPECT_TRUE(dynamic_cast<platform::HelperHttpClient*>(&platform::HttpClient::shared()));
        EXPECT_TRUE(dynamic_cast<platform::NominatimGeocoder*>(&platform::Geocoder::shared()));
    }
    EXPECT_FALSE(dynamic_cast<platform::HelperHttpClient*>(&platform::HttpClient::shared()));
    EXPECT_TRUE(offline());
    platform::RunLoop::setMain(nullptr);
}

}  // namespace
}  // namespace pelko
