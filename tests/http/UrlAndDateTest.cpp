#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "http/UrlAndDate.h"

using namespace lotfinch::http;

namespace {

// Runs the test body with the local zone set to TZ value zone.
class LocalZone
{
public:
    explicit LocalZone(const char *zone)
    {
        const char *old = std::getenv("TZ");
        hadOld_ = old != nullptr;
        if (old)
            old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~LocalZone()
    {
        if (hadOld_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool hadOld_ = false;
    std::string old_;
};

constexpr double Second = 1.0 / 86400;

} // namespace

TEST(UrlAndDate, UrlEncode)
{
    struct Case
    {
        std::string text, expected;
    } cases[] = {
        {"red shoes+size 9", "red%20shoes%2Bsize%209"},
        {"a&b=c?", "a&b=c?"},
        {"100%", "100%25"},
        {"\xE9", "%E9"},
        {"#*<>", "%23%2A%3C%3E"},
        {"\t\x01\x7F\x80\xFF", "%09%01\x7F%80%FF"},
        {"/:;,\"'!~", "/:;,\"'!~"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UrlEncode(c.text), c.expected) << c.text;
}

TEST(UrlAndDate, SplitUrl)
{
    struct Case
    {
        std::string url;
        bool ok;
        std::string scheme, host, path, user, password, extra;
        uint16_t port;
    } cases[] = {
        {"example.org/a", true, "http", "example.org", "/a", "", "", "", 80},
        {"https://www.ebay.com/sch/i.html?_nkw=a%20b&x=1", true, "https", "www.ebay.com", "/sch/i.html", "", "",
         "?_nkw=a b&x=1", 443},
        {"http://bob:s%40cret@host:8080/p%20q#frag", true, "http", "host", "/p q", "bob", "s@cret", "#frag", 8080},
        {"http://host", true, "http", "host", "/", "", "", "", 80},
        {"http://host/?", true, "http", "host", "/", "", "", "?", 80},
        {"http://", false, "", "", "", "", "", "", 0},
        {"http://host:99999/", false, "", "", "", "", "", "", 0},
        {"http://" + std::string(300, 'h') + ".com/", false, "", "", "", "", "", "", 0},
        {"http://host/" + std::string(3000, 'p'), false, "", "", "", "", "", "", 0},
    };
    for (const auto &c : cases) {
        std::string scheme = "keep", host = "keep", path = "keep", user = "keep", password = "keep", extra = "keep";
        uint16_t port = 7;
        ASSERT_EQ(SplitUrl(c.url, scheme, host, path, user, password, extra, port), c.ok) << c.url;
        if (!c.ok) {
            EXPECT_EQ(scheme + host + path + user + password + extra, "keepkeepkeepkeepkeepkeep");
            EXPECT_EQ(port, 7);
            continue;
        }
        EXPECT_EQ(scheme, c.scheme) << c.url;
        EXPECT_EQ(host, c.host) << c.url;
        EXPECT_EQ(path, c.path) << c.url;
        EXPECT_EQ(user, c.user) << c.url;
        EXPECT_EQ(password, c.password) << c.url;
        EXPECT_EQ(extra, c.extra) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
    }
}

// Forms that are easy to read wrongly: numeric and bracketed hosts, the
// slashes after the scheme, logins with options, ports, file URLs. Each
// expectation is "scheme|host|path|user|password|extra|port", "" for a refusal.
TEST(UrlAndDate, SplitUrlHostsLoginsPortsAndFileUrls)
{
    auto split = [](const std::string &url) -> std::string {
        std::string scheme, host, path, user, password, extra;
        uint16_t port = 0;
        if (!SplitUrl(url, scheme, host, path, user, password, extra, port))
            return "";
        return scheme + "|" + host + "|" + path + "|" + user + "|" + password + "|" + extra + "|" +
               std::to_string(port);
    };
    const std::pair<std::string, std::string> cases[] = {
        {"HTTP://Ex%41mple.COM/", "http|ExAmple.COM|/||||80"},
        {"http://0x7f.1:0080/", "http|127.0.0.1|/||||80"},
        {"http://1.2.65536/", "http|1.2.65536|/||||80"},
        {"http://[0:0:0:0:0:0:0:1]:8080/", "http|[::1]|/||||8080"},
        {"http://[fe80::1%25eth0]/", "http|[fe80::1]|/||||80"},
        {"http://[::1]x/", ""},
        {"http://[::1%]/", ""},
        {"http:///h/a/../b", "http|h|/a/../b||||80"},
        {"http:////h/", ""},
        {"http://h:/#y?z", "http|h|/|||#y?z|80"},
        {"http://h:8a/", ""},
        {"http://h\t/", ""},
        {"http://h!/", ""},
        {"http://a@b@c/", ""},
        {"http://u;o:p:q@h/", "http|h|/|u;o|p:q||80"},
        {"imap://u;o:p@h/", "imap|h|/|u|p||143"},
        {"foo://h/", "foo|h|/||||0"},
        {"file://LOCALHOST/tmp/x?y", "file||/tmp/x|||?y|0"},
        {"file://h/x", ""},
        {"file:///c:/x", ""},
    };
    for (const auto &[url, expected] : cases)
        EXPECT_EQ(split(url), expected) << url;
}

TEST(UrlAndDate, SplitUrlThenUrlEncodeRestoresTheEscapedBlank)
{
    std::string scheme, host, path, user, password, extra;
    uint16_t port = 0;
    ASSERT_TRUE(SplitUrl("http://h/s?q=digital%20camera", scheme, host, path, user, password, extra, port));
    EXPECT_EQ(extra, "?q=digital camera");
    EXPECT_EQ(UrlEncode(extra), "?q=digital%20camera");
}

TEST(UrlAndDate, SplitToken)
{
    std::string s = "Sun, 06 Nov";
    EXPECT_EQ(SplitToken(s, " ", false), "Sun,");
    EXPECT_EQ(s, "Sun, 06 Nov");
    EXPECT_EQ(SplitToken(s, " ", true), "Sun,");
    EXPECT_EQ(s, "06 Nov");
    EXPECT_EQ(SplitToken(s, "-", true), "06 Nov");
    EXPECT_EQ(s, "");
}

TEST(UrlAndDate, ParseHttpDateReadsTheThreeFormsOfOneInstant)
{
    LocalZone zone("XYZ-3"); // three hours east of universal time
    double utc = EncodeDateTime(1994, 11, 6, 8, 49, 37);
    double local = utc + 3.0 / 24;
    struct Case
    {
        std::string text;
        double expected;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", local},
        {"Sunday, 06-Nov-94 08:49:37 GMT", local},
        {"Sun Nov  6 08:49:37 1994", local},
        {"  sun, 06 nov 1994 08:49:37 gmt  ", local},
        {"06 Nov 1994 08:49:37 +0200", local - 2.0 / 24},
        {"Sun, 06 Nov 1994 08:49:37 -0530", local + 5.5 / 24},
        {"Sun, 06 Nov 1994 08:49:37 Z", local},
        {"Sun, 06 Nov 79 08:49:37 GMT", EncodeDateTime(2079, 11, 6, 8, 49, 37) + 3.0 / 24},
        {"Sun, 06 Nov 80 08:49:37 GMT", EncodeDateTime(1980, 11, 6, 8, 49, 37) + 3.0 / 24},
        // A year written as 1900 sends the parser down its fallback: no time of day.
        {"Tue, 06 Nov 1900 08:49:37 GMT", EncodeDateTime(1900, 11, 6) + 3.0 / 24},
        // Unreadable dates give the zero date, shifted to local time.
        {"Sun, 06 November 1994 08:49:37 GMT", 3.0 / 24},
        {"31 Feb 1994 00:00:00 GMT", 3.0 / 24},
        {"06 Nov 1994 25:00:00 GMT", 3.0 / 24},
        {"garbage", 3.0 / 24},
        {"", 0},
        {"   ", 0},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(ParseHttpDate(c.text), c.expected, Second / 10) << c.text;
}

TEST(UrlAndDate, ParseGmtOffset)
{
    struct Case
    {
        std::string text;
        double expected;
    } cases[] = {
        {"-0530", -5.5 / 24}, {"+0200", 2.0 / 24}, {" +0100xyz", 1.0 / 24},
        {"GMT", 0},           {"+2400", 0},        {"+0060", 0},
        {"+01", 0},           {"+a100", 0},        {"", 0},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(ParseGmtOffset(c.text), c.expected, 1e-12) << c.text;
}

TEST(UrlAndDate, EncodeDateTimeCountsDaysFromTheZeroDate)
{
    EXPECT_EQ(EncodeDateTime(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDateTime(1900, 1, 1), 2);
    EXPECT_EQ(EncodeDateTime(1970, 1, 1), 25569);
    EXPECT_NEAR(EncodeDateTime(2000, 2, 29, 12), 36585.5, 1e-9);
    EXPECT_THROW(EncodeDateTime(1999, 2, 29), std::invalid_argument);
    EXPECT_THROW(EncodeDateTime(1999, 0, 1), std::invalid_argument);
}

TEST(UrlAndDate, SetFileAttributesFromSetMapsReadOnlyOntoPermissions)
{
    QTemporaryDir dir;
    std::string file = dir.filePath("out.html").toStdString();
    std::ofstream(file) << "x";
    struct stat info
    {};

    ASSERT_TRUE(SetFileAttributesFromSet(file, HttpFileAttribute::ReadOnly | HttpFileAttribute::Archive));
    stat(file.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0222, 0u);

    ASSERT_TRUE(SetFileAttributesFromSet(file, HttpFileAttribute::Archive | HttpFileAttribute::Temporary));
    stat(file.c_str(), &info);
    EXPECT_NE(info.st_mode & S_IWUSR, 0u);

    EXPECT_FALSE(SetFileAttributesFromSet(dir.filePath("missing").toStdString(), HttpFileAttribute::Archive));
}
