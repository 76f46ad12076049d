// Account set-up: the wizard's checks, changes, the connection test and the local login lock.
#include "WorkspaceTestSupport.h"

#include "app/AppContext.h"
#include "app/AppPaths.h"
#include "blogclient/BlogApiFactory.h"
#include "storage/ArticleDatabase.h"
#include "support/StoreSupport.h"
#include "workspace/AccountSetup.h"
#include "workspace/LocalLoginLock.h"
#include "workspace/WeblogDiscovery.h"

#include <gtest/gtest.h>

namespace {

class AccountSetupTest : public ::testing::Test {
protected:
    CTempHome m_home;
    CRecordingReporter m_reporter;
    CScopedReporter m_scope{m_reporter};
    CWeblogServer m_server;
    CAccountSetup m_setup{m_home.Context()};
};

TEST_F(AccountSetupTest, ChecksComeInTheWizardsOrderWithTheirFields) {
    AccountRecord good = ServerAccount("好", m_server, "/ok");
    struct Case {
        std::function<void(AccountRecord&)> change;
        std::string message;
        AccountField field;
    };
    const Case cases[] = {
        {[](AccountRecord& a) { a.name = "  "; }, "请输入账户名称", AccountField::kName},
        {[](AccountRecord& a) { a.name = std::string(25, 'x') + "%"; }, "账户名称含有不合法的字符!",
         AccountField::kName},
        {[](AccountRecord& a) { a.name = "一二三四五六七八九十一"; }, "账户名称不能超过20个字符",
         AccountField::kName},
        {[](AccountRecord& a) { a.description = " "; }, "请输入账户描述",
         AccountField::kDescription},
        {[](AccountRecord& a) { a.blogapitype = "LiveJournal"; }, "无匹配的blog类型!",
         AccountField::kServiceType},
        {[](AccountRecord& a) { a.xmlrpcurl = ""; }, "请输入XML-RPC地址!", AccountField::kUrl},
        {[](AccountRecord& a) { a.port = "65536"; }, "请输入有效的端口号!(0 - 65535)",
         AccountField::kPort},
        {[](AccountRecord& a) { a.port = "-1"; }, "请输入有效的端口号!(0 - 65535)",
         AccountField::kPort},
        {[](AccountRecord& a) { a.username = ""; }, "请输入用户名!", AccountField::kUserName},
        {[](AccountRecord& a) { a.password = ""; }, "请输入密码!", AccountField::kPassword},
    };
    for (const Case& c : cases) {
        AccountRecord account = good;
        c.change(account);
        SetupCheck check = m_setup.Add(account);
        EXPECT_EQ(check.message, c.message);
        EXPECT_EQ(check.field, c.field) << c.message;
    }
    EXPECT_TRUE(CAccountSetup::CheckEndpoint("http://x", "0").Ok());
    EXPECT_TRUE(CAccountSetup::CheckNames("一二三四五六七八九十", "d").Ok());
    EXPECT_EQ(CAccountSetup::PortForUrl("HTTPS://example.org/xmlrpc.php", "80"), "443");
    EXPECT_EQ(CAccountSetup::PortForUrl("http://example.org/xmlrpc.php", "8080"), "8080");
    EXPECT_EQ(CAccountSetup::PortForUrl("http://127.0.0.1:8080/xmlrpc.php", "80"), "8080");
    EXPECT_EQ(CAccountSetup::PortForUrl("https://u:p@[::1]:8443/x", "80"), "8443");
    EXPECT_EQ(CAccountSetup::PortForUrl("http://[::1]/x", "81"), "81");
    EXPECT_EQ(CAccountSetup::PortForUrl("http://h:99999/x", "80"), "80");

    ASSERT_TRUE(m_setup.Add(good).Ok());
    EXPECT_EQ(m_setup.Add(good).message, "已经有这个账户名了!");
    std::vector<AccountRecord> accounts;
    ASSERT_EQ(m_home.Context().Accounts().ListAccounts(accounts), 1);
    EXPECT_EQ(accounts.size(), 1u);
}

TEST_F(AccountSetupTest, ConnectionTestSaysWhyItFailed) {
    ConnectionTestResult ok =
        CAccountSetup::TestConnection(m_home.Context(), ServerAccount("a", m_server, "/ok"));
    EXPECT_TRUE(ok.ok) << ok.reason;
    EXPECT_FALSE(ok.blog.blogId.empty());
    EXPECT_EQ(ok.Summary().rfind(
                  "用户有效: MetaWeblog (XML-RPC) 接口在 " + m_server.Url("/ok") + " 回答", 0),
              0u)
        << ok.Summary();

    AccountRecord closed = ServerAccount("b", m_server, "/ok");
    closed.xmlrpcurl = "http://127.0.0.1:" + std::to_string(loopback::ClosedPort()) + "/x.php";
    closed.port = "";
    ConnectionTestResult refused = CAccountSetup::TestConnection(m_home.Context(), closed);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.reason.rfind("错误 3001", 0), 0u) << refused.reason;
    EXPECT_NE(refused.Summary().find("(MetaWeblog (XML-RPC) 接口, " + closed.xmlrpcurl + ")"),
              std::string::npos)
        << refused.Summary();

    struct CWaiter : CConnectionTestObserver {
        void OnConnectionTested(const ConnectionTestResult& r) override { result = r; }
        ConnectionTestResult result;
    } waiter;
    m_setup.StartConnectionTest(ServerAccount("a", m_server, "/ok"), waiter);
    m_setup.WaitForTest();
    EXPECT_TRUE(waiter.result.ok) << waiter.result.reason;
}

// A WordPress REST account is tested by its user and site, with an application password sent by
// HTTP Basic authentication to the routes below the base the site announced.
TEST_F(AccountSetupTest, ConnectionTestOverWordPressRest) {
    loopback::CHttpServer site;
    std::string authorization;
    site.Server().Get("/index.php", [&](const httplib::Request& request,
                                        httplib::Response& answer) {
        authorization = request.get_header_value("Authorization");
        const std::string route = request.get_param_value("rest_route");
        answer.set_content(ReadTestData(route == "/wp/v2/users/me" ? "blogclient/rest/users.me.json"
                                                                   : "blogclient/rest/index.json"),
                           "application/json");
    });
    site.Start();
    AccountRecord account = ServerAccount("r", m_server, "/ok");
    account.blogapitype = "WordPress REST";
    account.xmlrpcurl = site.Url("/index.php?rest_route=/");
    account.port = std::to_string(site.Port());
    account.password = "abcd efgh";
    ConnectionTestResult result = CAccountSetup::TestConnection(m_home.Context(), account);
    ASSERT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(authorization, "Basic YWRtaW46YWJjZCBlZmdo"); // admin:abcd efgh
    EXPECT_EQ(result.Summary(), "用户有效: WordPress REST 接口在 " + account.xmlrpcurl +
                                    " 回答, 博客 \"Quill 测试博客\" (http://127.0.0.1:8080/)");
}

// Discovery from a home address: the RSD and REST links of the page, each interface asked, REST
// proposed where XML-RPC is refused; bad pages end with their reason, and an address on another
// host is never read (RSD) or is marked for asking (an interface).
TEST_F(AccountSetupTest, DiscoveryFindsTheInterfacesAndRefusesBadPages) {
    loopback::CHttpServer site;
    auto& server = site.Server();
    const auto page = [](const std::string& head) {
        return "<!DOCTYPE html><html><head>" + head + "</head><body>博客</body></html>";
    };
    std::string away; // the same server under another host name
    server.Get("/", [&](const httplib::Request&, httplib::Response& answer) {
        answer.set_header("Link", "</index.php?rest_route=/>; rel=\"https://api.w.org/\"");
        answer.set_content(page("<link rel=\"EditURI\" type=\"application/rsd+xml\" "
                                "href=\"/xmlrpc.php?rsd\"><link rel=EditURI href=javascript:x>"),
                           "text/html; charset=UTF-8");
    });
    server.Get("/xmlrpc.php", [](const httplib::Request&, httplib::Response& answer) {
        answer.set_content("<?xml version=\"1.0\"?><rsd version=\"1.0\" "
                           "xmlns=\"http://archipelago.phrasewise.com/rsd\"><service><apis>"
                           "<api name=\"Blogger\" apiLink=\"/xmlrpc.php\"/>"
                           "<api name=\"WordPress\" preferred=\"true\" apiLink=\"/xmlrpc.php\"/>"
                           "<api name=\"Evil\" apiLink=\"javascript:alert(1)\"/>"
                           "</apis></service></rsd>",
                           "application/rsd+xml");
    });
    server.Post("/xmlrpc.php", [](const httplib::Request&, httplib::Response& answer) {
        answer.status = 403;
        answer.set_content("<html>blocked</html>", "text/html");
    });
    server.Get("/index.php", [](const httplib::Request&, httplib::Response& answer) {
        answer.set_content("{\"name\":\"x\",\"namespaces\":[\"oembed/1.0\",\"wp/v2\"]}",
                           "application/json");
    });
    server.Get("/loop", [&](const httplib::Request&, httplib::Response& answer) {
        answer.set_redirect(site.Url("/loop"));
    });
    server.Get("/huge", [](const httplib::Request&, httplib::Response& answer) {
        answer.set_content(std::string(3u << 20, ' '), "text/html");
    });
    server.Get("/text", [](const httplib::Request&, httplib::Response& answer) {
        answer.set_content("hello", "text/plain");
    });
    server.Get("/evil", [&](const httplib::Request&, httplib::Response& answer) {
        answer.set_content(page("<link rel=EditURI href=\"" + away + "/xmlrpc.php?rsd\">"),
                           "text/html");
    });
    server.Get("/elsewhere", [&](const httplib::Request&, httplib::Response& answer) {
        answer.set_content(
            page("<link rel=\"https://api.w.org/\" href=\"" + away + "/index.php?rest_route=/\">"),
            "text/html");
    });
    site.Start();
    away = "http://localhost:" + std::to_string(site.Port());
    CWeblogDiscovery discovery(m_home.Context());

    DiscoveryResult found = discovery.Discover(site.Url("/"));
    ASSERT_TRUE(found.found) << found.reason;
    ASSERT_EQ(found.interfaces.size(), 3u);
    ASSERT_NE(found.Chosen(), nullptr);
    EXPECT_EQ(found.Chosen()->blogapitype, "WordPress REST");
    EXPECT_EQ(found.Chosen()->address, site.Url("/index.php?rest_route=/"));
    EXPECT_EQ(found.Chosen()->port, std::to_string(site.Port()));
    EXPECT_EQ(found.interfaces[1].blogapitype, "MetaWeblog");
    EXPECT_FALSE(found.interfaces[1].answers);
    EXPECT_EQ(found.interfaces[1].note.rfind("服务器拒绝了 XML-RPC 接口 (HTTP 403)", 0), 0u)
        << found.interfaces[1].note;
    EXPECT_EQ(found.interfaces[2].blogapitype, "Blogger");
    EXPECT_EQ(found.Explanation().back(),
              "将使用 WordPress REST 接口: " + site.Url("/index.php?rest_route=/") + ", 端口 " +
                  std::to_string(site.Port()));

    const std::pair<std::string, std::string> refused[] = {
        {"/loop", "重定向次数太多"},
        {"/huge", "首页太大 (超过 2 MB)"},
        {"/text", "首页不是 HTML 网页 (内容类型 text/plain)"},
        {"/evil", "EditURI 指向另一个主机 (localhost) 的 RSD 文档, 没有读取"},
    };
    for (const auto& [path, reason] : refused) {
        DiscoveryResult bad = discovery.Discover(site.Url(path));
        EXPECT_FALSE(bad.found) << path;
        EXPECT_EQ(bad.Chosen(), nullptr);
        EXPECT_NE(bad.reason.find(reason), std::string::npos) << bad.reason;
    }
    EXPECT_EQ(CWeblogDiscovery::HomeAddress("javascript:alert(1)", found.reason), "");
    EXPECT_EQ(CWeblogDiscovery::HomeAddress(" example.com/blog ", found.reason),
              "https://example.com/blog");

    DiscoveryResult elsewhere = discovery.Discover(site.Url("/elsewhere"));
    ASSERT_NE(elsewhere.Chosen(), nullptr);
    EXPECT_TRUE(elsewhere.Chosen()->otherHost);
    EXPECT_NE(elsewhere.Chosen()->note.find("另一个主机 localhost"), std::string::npos);
}

// The lock asks once per run; the security page's checks guard the local password.
TEST_F(AccountSetupTest, LocalLoginLockAndItsPasswordChecks) {
    ASSERT_TRUE(m_setup.Add(ServerAccount("锁", m_server, "/ok")).Ok());
    CLocalLoginLock lock(m_home.Context());
    EXPECT_FALSE(lock.IsLocked("锁"));

    LoginLockChange change{.mode = LoginLockMode::kLocalPassword, .newPassword = "Secret"};
    EXPECT_EQ(m_setup.ChangeLoginLock("锁", change).message, "请输入完整的密码");
    change.confirmPassword = "secret";
    EXPECT_EQ(m_setup.ChangeLoginLock("锁", change).message, "两次输入的密码不同!");
    change.confirmPassword = "Secret";
    ASSERT_TRUE(m_setup.ChangeLoginLock("锁", change).Ok());

    EXPECT_TRUE(lock.IsLocked("锁"));
    EXPECT_EQ(lock.Unlock("锁", "secret"), CLocalLoginLock::Answer::kWrongPassword);
    EXPECT_TRUE(lock.IsLocked("锁"));
    EXPECT_EQ(lock.Unlock("锁", "Secret"), CLocalLoginLock::Answer::kPassed);
    EXPECT_FALSE(lock.IsLocked("锁"));
    // A new run asks again.
    CLocalLoginLock nextRun(m_home.Context());
    EXPECT_TRUE(nextRun.IsLocked("锁"));

    // Changing a local password needs the old one.
    LoginLockChange again{
        .mode = LoginLockMode::kLocalPassword, .newPassword = "new", .confirmPassword = "new"};
    EXPECT_EQ(m_setup.ChangeLoginLock("锁", again).message, "请输入原始的账户密码");
    again.oldPassword = "wrong";
    EXPECT_EQ(m_setup.ChangeLoginLock("锁", again).message, "原始的账户密码错误");
    again.oldPassword = "Secret";
    ASSERT_TRUE(m_setup.ChangeLoginLock("锁", again).Ok());
    EXPECT_EQ(nextRun.Unlock("锁", "new"), CLocalLoginLock::Answer::kPassed);

    // Mode 1 checks with the weblog password.
    ASSERT_TRUE(m_setup.ChangeLoginLock("锁", {.mode = LoginLockMode::kBlogPassword}).Ok());
    CLocalLoginLock third(m_home.Context());
    EXPECT_EQ(third.Unlock("锁", "new"), CLocalLoginLock::Answer::kWrongPassword);
    EXPECT_EQ(third.Unlock("锁", "quill-pass-1"), CLocalLoginLock::Answer::kPassed);
    EXPECT_EQ(third.Unlock("无此账户", "x"), CLocalLoginLock::Answer::kUnreadable);

    // Switching it off needs the password in force.
    EXPECT_EQ(m_setup.ChangeLoginLock("锁", {.mode = LoginLockMode::kOff}).message, "密码错误!");
    EXPECT_TRUE(CLocalLoginLock(m_home.Context()).IsLocked("锁"));
    ASSERT_TRUE(
        m_setup
            .ChangeLoginLock("锁", {.mode = LoginLockMode::kOff, .loginPassword = "quill-pass-1"})
            .Ok());
    EXPECT_FALSE(CLocalLoginLock(m_home.Context()).IsLocked("锁"));
}

TEST_F(AccountSetupTest, DeleteNeedsTheWeblogPasswordAndTakesTheArticles) {
    ASSERT_TRUE(m_setup.Add(ServerAccount("删", m_server, "/ok")).Ok());
    CArticleDatabase store(m_home.Context());
    ASSERT_TRUE(Done(store.OpenStore()));
    ASSERT_TRUE(store.InsertArticle(kFolderDrafts, "删", {.title = "t"}));

    EXPECT_EQ(m_setup.DeleteWithPassword("删", "").message, "请输入密码!");
    SetupCheck wrong = m_setup.DeleteWithPassword("删", "quill-pass-2");
    EXPECT_EQ(wrong.message, "密码错误!");
    EXPECT_EQ(wrong.field, AccountField::kPassword);
    int count = 0;
    ASSERT_TRUE(store.CountArticles(kFolderDrafts, "删", count));
    EXPECT_EQ(count, 1);

    ASSERT_TRUE(m_setup.DeleteWithPassword("删", "quill-pass-1").Ok());
    ASSERT_TRUE(store.CountArticles(kFolderDrafts, "删", count));
    EXPECT_EQ(count, 0);
    std::vector<AccountRecord> accounts;
    ASSERT_EQ(m_home.Context().Accounts().ListAccounts(accounts), 1);
    EXPECT_TRUE(accounts.empty());
    EXPECT_FALSE(m_setup.Delete("删").Ok());
}

// Two program directories in one process: a use-case works on the directory of the context it
// was given, whichever directory the process has (the second home is the process's from its
// start on).
TEST_F(AccountSetupTest, UseCasesWorkOnTheDirectoryOfTheirContext) {
    CTempHome other;
    ASSERT_TRUE(m_setup.Add(ServerAccount("甲", m_server, "/ok")).Ok());
    std::vector<AccountRecord> accounts;
    ASSERT_EQ(other.Context().Accounts().ListAccounts(accounts), 1);
    EXPECT_TRUE(accounts.empty());
    EXPECT_NE(CBlogApiFactory::CreateForAccount(m_home.Context(), "甲"), nullptr);
    EXPECT_EQ(CBlogApiFactory::CreateForAccount(other.Context(), "甲"), nullptr);
    EXPECT_FALSE(CAccountSetup(other.Context()).Delete("甲").Ok());
    ASSERT_EQ(m_home.Context().Accounts().ListAccounts(accounts), 1);
    EXPECT_EQ(accounts.size(), 1u);

    // The connection settings (templates, proxy) are the directory's own.
    ASSERT_EQ(other.Context().Settings().WriteProxySettings(
                  {.use = 1, .server = "127.0.0.1", .port = "9"}),
              1);
    const BlogConnection mine = CBlogApiFactory::ReadConnection(m_home.Context());
    EXPECT_EQ(mine.programDir, m_home.Path());
    EXPECT_EQ(mine.proxy.use, 0);
    EXPECT_EQ(CBlogApiFactory::ReadConnection(other.Context()).proxy.use, 1);
}

} // namespace
