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

// A mail address reaches the mail program with its subject, body, cc and bcc only: a field
// such as attach= would make several mail programs attach a local file.
TEST(WebAddressTest, MailAddressesKeepOnlySubjectBodyCcAndBcc) {
    struct Case {
        const char* given;
        const char* opened;
    };
    const Case cases[] = {
        {"mailto:author@example.com", "mailto:author@example.com"},
        {"mailto:a@example.com?attach=/etc/passwd", "mailto:a@example.com"},
        {"MAILTO:a@example.com?Subject=Hi%20there&attach=/home/u/.ssh/id_rsa&body=Thanks&CC=b@example.com&bcc=c@example.com",
         "mailto:a@example.com?subject=Hi%20there&body=Thanks&cc=b@example.com&bcc=c@example.com"},
        {"mailto:a@example.com?attachment=~/x&x-attach=/y&%61ttach=/z&subject=S", "mailto:a@example.com?subject=S"},
        // A value cannot open a field of its own, nor can a fragment or a second '?'.
        {"mailto:a@example.com?subject=x?attach=/etc/passwd", "mailto:a@example.com?subject=x%3Fattach%3D%2Fetc%2Fpasswd"},
        {"mailto:a@example.com?subject=S#?attach=/etc/passwd", "mailto:a@example.com?subject=S"},
        {"mailto:a@example.com?body=caf\xE9 au lait&subject", "mailto:a@example.com?body=caf\xE9%20au%20lait"},
        {"mailto:?attach=/etc/passwd", "mailto:"},
        {"http://example.com/?attach=/etc/passwd", "http://example.com/?attach=/etc/passwd"},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> opened = OpenableAddress(c.given);
        ASSERT_TRUE(opened) << c.given;
        EXPECT_EQ(*opened, c.opened) << c.given;
    }
    EXPECT_FALSE(OpenableAddress("file:///etc/passwd"));
    EXPECT_FALSE(OpenableAddress("mailto:a@example.com\n?attach=/etc/passwd"));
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
