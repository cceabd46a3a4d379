// Which package addresses may be opened, and the website button's prefix rule.
#include <gtest/gtest.h>

#include "host/WebAddress.h"

namespace qs {
namespace {

TEST(WebAddressTest, OnlyWebAndMailAddressesOpen) {
    struct Case {
        const char* address;
        bool opens;
    };
    const Case cases[] = {
        {"http://example.com/", true},
        {"HTTPS://example.com/a?b=c", true},
        {"mailto:author@example.com", true},
        {"http://example.com/a b", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"smb://server/share", false},
        {"/usr/bin/xterm", false},
        {"www.example.com", false},
        {"http://", false},
        {"", false},
        {"http://example.com/\nfile:///etc/passwd", false},
        {" http://example.com", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsOpenableAddress(c.address), c.opens) << c.address;
}

TEST(WebAddressTest, WebsiteGetsTheHttpPrefixOnce) {
    struct Case {
        const char* given;
        const char* opened;
    };
    const Case cases[] = {
        {"www.example.com", "http://www.example.com"},
        {"HTTP://example.com", "HTTP://example.com"},
        {"http://example.com", "http://example.com"},
        {"https://example.com", "https://example.com"},
        {"example.com/http://", "http://example.com/http://"},
    };
    for (const Case& c : cases) {
        const std::string once = WithHttpPrefix(c.given);
        EXPECT_EQ(once, c.opened) << c.given;
        EXPECT_EQ(WithHttpPrefix(once), once) << "a second click finds the prefix";
    }
}

}  // namespace
}  // namespace qs
