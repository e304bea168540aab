/*
 * Exercises the way from a request path to a finished response, first in pieces and then whole:
 * path resolution, content types, the generated table, pages with their policy, and the policy's
 * backend sources. Tests of real content read ResourceTable::embedded(), so they depend on what
 * the build put into the executable, while the order of resolution is checked on small tables made
 * with fromBytes. The page tests compare a served body with the policy that came with it, since
 * nonces and digests only work as a pair.
 */
#include "host/embedded_content.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "host/content_paths.h"
#include "host/resource_table.h"

namespace penlore::host {
namespace {

// Gives base64 over the raw 32 digest bytes, not over their hex text, because that is the form a
// policy's sha256 source takes and the form the generator stores. GLib allocates the encoded text,
// so it is copied into a string before being freed.
std::string sha256Base64(const std::string& bytes) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  gchar* encoded = g_base64_encode(digest, length);
  std::string result = encoded;
  g_free(encoded);
  return result;
}

// Uses the same lookup as EmbeddedContent::get, so a key found here is the one a request would be
// served from.
std::optional<std::string> resolveIn(const ResourceTable& table, std::string_view path) {
  return resolveResourcePath(path, [&](std::string_view key) { return table.contains(key); });
}

TEST(ContentPaths, ResolvesRoutesAgainstTheEmbeddedTable) {
  const auto& table = ResourceTable::embedded();
  struct Case {
    const char* request;
    const char* key;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/auth/callback", "/auth/callback.html"},
      {"/auth/callback/", "/auth/callback.html"},
      {"/auth%2Fcallback", "/auth/callback.html"},
      {"/projects/abc/scripts/42", "/index.html"},  // deep link: the workspace handles it
      {"/404", "/404.html"},
      {"/_not-found", "/_not-found.html"},
      {"/fonts/JetBrainsMono-Bold.ttf", "/fonts/JetBrainsMono-Bold.ttf"},
      {"/manifest.webmanifest", "/manifest.webmanifest"},
      {"/%zz", "/index.html"},  // a malformed escape is looked up as written
  };
  for (const auto& c : cases) {
    auto key = resolveIn(table, c.request);
    // Stops the test here when nothing resolved, since the next line dereferences the optional.
    ASSERT_TRUE(key.has_value()) << c.request;
    EXPECT_EQ(*key, c.key) << c.request;
  }
}

// Pins the order of the fallbacks. "/guide" has no exact key and no "/guide.html", so it reaches
// "/guide/index.html"; "/missing" fails all of these and gets the root page.
TEST(ContentPaths, TriesHtmlThenFolderIndexThenWorkspaceAndFailsWithoutIndex) {
  auto table = ResourceTable::fromBytes(
      {{"/index.html", "root"}, {"/guide/index.html", "guide"}, {"/guide.txt", "t"}});
  EXPECT_EQ(resolveIn(table, "/guide"), "/guide/index.html");
  EXPECT_EQ(resolveIn(table, "/guide/"), "/guide/index.html");
  EXPECT_EQ(resolveIn(table, "/guide.txt"), "/guide.txt");
  EXPECT_EQ(resolveIn(table, "/missing"), "/index.html");
  // Without "/index.html" there is no last fallback: "/b" resolves to nothing, which get() turns
  // into a 404.
  auto bare = ResourceTable::fromBytes({{"/a.html", "a"}});
  EXPECT_EQ(resolveIn(bare, "/a"), "/a.html");
  EXPECT_FALSE(resolveIn(bare, "/b").has_value());
  EmbeddedContent content(bare, {});
  EXPECT_EQ(content.get("/b").status, 404);
}

// The rows with empty bytes can be decided by the extension alone. The last four keys have no
// extension, so the bytes decide: a PNG signature, a doctype after leading spaces, an opening
// brace, and otherwise the generic binary type.
TEST(ContentPaths, ContentTypesFollowExtensionThenBytes) {
  struct Case {
    const char* key;
    std::string bytes;
    const char* type;
  } cases[] = {
      {"/index.html", "", "text/html; charset=utf-8"},
      {"/app.js", "", "text/javascript; charset=utf-8"},
      {"/app.css", "", "text/css; charset=utf-8"},
      {"/fonts/JetBrainsMono-Regular.ttf", "", "font/ttf"},
      {"/icon-72x72.png", "", "image/png"},
      {"/favicon.ico", "", "image/x-icon"},
      {"/manifest.webmanifest", "", "application/manifest+json"},
      {"/index.txt", "", "text/plain; charset=utf-8"},
      {"/blob", "\x89PNG\r\n\x1a\nrest", "image/png"},
      {"/page", "  <!DOCTYPE html><html>", "text/html; charset=utf-8"},
      {"/data", "{\"a\":1}", "application/json"},
      {"/unknown", "\x01\x02", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(contentTypeFor(c.key, c.bytes), c.type) << c.key;
}

// A file that cannot be opened gives an empty string, so a missing font shows up as a failed
// comparison.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(EmbeddedTable, HoldsFontsIconsManifestAndWorker) {
  const auto& table = ResourceTable::embedded();
  for (const char* face : {"Regular", "Bold", "Italic", "BoldItalic"}) {
    const std::string key = std::string("/fonts/JetBrainsMono-") + face + ".ttf";
    auto bytes = table.read(key);
    ASSERT_TRUE(bytes.ok()) << key;
    // Compares with the font installed on the machine running the test, which therefore needs the
    // same font files at this path as the build used.
    EXPECT_EQ(bytes.value(),
              readFile(std::string("/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-") +
                       face + ".ttf"))
        << key;
  }
  for (const char* size : {"72", "96", "128", "144", "152", "192", "384", "512"}) {
    const std::string key = std::string("/icon-") + size + "x" + size + ".png";
    auto bytes = table.read(key);
    ASSERT_TRUE(bytes.ok()) << key;
    EXPECT_TRUE(bytes.value().starts_with("\x89PNG")) << key;
  }
  ASSERT_TRUE(table.read("/favicon.ico").ok());
  // Two keys for one resource must give identical bytes; the 404 pair below follows the same rule.
  EXPECT_EQ(table.read("/favicon.ico").value(), table.read("/media/favicon.ico").value());
  EXPECT_EQ(table.read("/404.html").value(), table.read("/_not-found.html").value());
  EXPECT_NE(table.read("/404.html").value().find("404: This page could not be found."),
            std::string::npos);

  auto manifest = nlohmann::json::parse(table.read("/manifest.webmanifest").value());
  EXPECT_EQ(manifest["name"], "Penlore");
  EXPECT_EQ(manifest["description"], "Professional screenwriting editor");
  EXPECT_EQ(manifest["start_url"], "/");
  ASSERT_EQ(manifest["icons"].size(), 8u);
  for (const auto& icon : manifest["icons"]) {
    EXPECT_TRUE(table.contains(icon["src"].get<std::string>())) << icon["src"];
  }
  auto worker = table.read("/sw.js");
  ASSERT_TRUE(worker.ok());
  // The worker names its cache after the build; web mode writes the build id in place of this.
  EXPECT_NE(worker.value().find("\"__PENLORE_BUILD_ID__\""), std::string::npos);
  EXPECT_FALSE(table.read("/nope").ok());

  // Every code file the worker lists (the page's first code and each chunk loaded after it) is
  // in the table, and so is every chunk the page asks for with it.
  const std::regex listed("const CODE_FILES = \\[([^\\]]*)\\]");
  std::smatch files;
  // Ties the test to the worker's source text: the list must stay a literal array declared under
  // exactly this name, with no closing bracket inside it.
  ASSERT_TRUE(std::regex_search(worker.value(), files, listed));
  // The capture leaves out the brackets, so they are put back to make a JSON array. The entries
  // must therefore be double-quoted, with no trailing comma.
  const auto codeFiles = nlohmann::json::parse("[" + files[1].str() + "]");
  EXPECT_GE(codeFiles.size(), 2u);
  for (const auto& file : codeFiles) EXPECT_TRUE(table.contains(file.get<std::string>())) << file;
  // Kept in a named string because the regex iterator below points into it.
  const std::string page = table.read("/index.html").value();
  const std::regex preload("rel=\"modulepreload\" href=\"([^\"]+)\"");
  for (std::sregex_iterator it(page.begin(), page.end(), preload), end; it != end; ++it) {
    EXPECT_TRUE(table.contains((*it)[1].str())) << (*it)[1].str();
    // A chunk the page preloads must also be in the worker's list, not just in the table.
    EXPECT_NE(std::find(codeFiles.begin(), codeFiles.end(), (*it)[1].str()), codeFiles.end());
  }
}

TEST(EmbeddedContent, PagesGetFreshNoncesAndTheDigestsOfTheirInlineScripts) {
  ContentSecuritySettings settings;
  settings.backendUrl = "https://abcd.supabase.co";
  settings.formServiceUrl = "https://forms.example.net/f/123";
  EmbeddedContent content(ResourceTable::embedded(), settings);
  // The same page is requested twice so that the nonces of two responses can be compared.
  auto first = content.get("/");
  auto second = content.get("/");
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(first.contentType, "text/html; charset=utf-8");
  // Both nonce placeholders begin with this prefix, so one search shows that neither is left in
  // the page.
  EXPECT_EQ(first.body.find("__PENLORE_"), std::string::npos);

  // Excluding the semicolon keeps the match inside one directive, so a style nonce cannot be taken
  // for the script nonce.
  const std::regex scriptNonce("script-src [^;]*'nonce-([A-Za-z0-9+/=]+)'");
  const std::regex styleNonce("style-src [^;]*'nonce-([A-Za-z0-9+/=]+)'");
  std::smatch a, b, s;
  ASSERT_TRUE(std::regex_search(first.contentSecurityPolicy, a, scriptNonce));
  ASSERT_TRUE(std::regex_search(second.contentSecurityPolicy, b, scriptNonce));
  ASSERT_TRUE(std::regex_search(first.contentSecurityPolicy, s, styleNonce));
  EXPECT_NE(a[1].str(), b[1].str());
  EXPECT_NE(a[1].str(), s[1].str());
  EXPECT_NE(first.body.find("<script nonce=\"" + a[1].str() + "\""), std::string::npos);

  // Every inline script of the served page is allowed by its digest.
  const std::regex inlineScript("<script[^>]*>([\\s\\S]*?)</script>");
  for (std::sregex_iterator it(first.body.begin(), first.body.end(), inlineScript), end; it != end; ++it) {
    const std::string tag = (*it)[0].str();
    // Looks only at the opening tag, so "src=" inside a script's own text does not make it count
    // as external.
    if (tag.substr(0, tag.find('>')).find("src=") != std::string::npos) continue;
    const std::string body = (*it)[1].str();
    if (body.empty()) continue;
    // The digest was taken at build time, yet it still matches the served text, because the nonce
    // goes into the tag and not into the script's body.
    EXPECT_NE(first.contentSecurityPolicy.find("'sha256-" + sha256Base64(body) + "'"),
              std::string::npos);
  }

  for (const char* directive :
       {"default-src 'self'", "script-src 'self' 'unsafe-inline' 'unsafe-eval'",
        "style-src 'self' 'unsafe-inline'", "img-src 'self' data: blob:", "font-src 'self' data:",
        "connect-src 'self' https://*.supabase.co wss://*.supabase.co https://forms.example.net"}) {
    // A substring match lets a directive carry more sources after the listed text, as script-src
    // does with its nonce.
    EXPECT_NE(first.contentSecurityPolicy.find(directive), std::string::npos) << directive;
  }
  // Non-page resources carry no policy.
  EXPECT_TRUE(content.get("/sw.js").contentSecurityPolicy.empty());
}

TEST(EmbeddedContent, TheWorkspacePageHoldsTheFirstScreenItIsGivenPerResponse) {
  EmbeddedContent content(ResourceTable::embedded(), {});
  const std::string bare = content.get("/").body;
  EXPECT_EQ(bare.find(kFirstScreenPlaceholder), std::string::npos);
  EXPECT_EQ(bare.find("pl-first-screen"), std::string::npos);

  int asked = 0;
  // The counter is captured by reference and written into the returned text, so each page shows
  // which call produced it.
  content.setFirstScreen([&asked] {
    ++asked;
    return std::string("<script type=\"application/json\" id=\"pl-first-screen\">{\"n\":") +
           std::to_string(asked) + "}</script>";
  });
  const std::string first = content.get("/").body;
  const std::string second = content.get("/index.html").body;
  EXPECT_NE(first.find("id=\"pl-first-screen\">{\"n\":1}</script>"), std::string::npos);
  EXPECT_NE(second.find("{\"n\":2}"), std::string::npos);
  // Other resources are not asked for it.
  (void)content.get("/sw.js");
  // Two page requests make two calls; the worker is not HTML, so serving it leaves the count at 2.
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(content.get("/404").body.find("pl-first-screen"), std::string::npos);
}

// A named host is widened to its domain, so "abcd.supabase.co" gives "*.supabase.co", while the
// loopback address and localhost keep their exact host and port. Each result pairs the web scheme
// with its socket scheme, https with wss and http with ws. Empty or unparsable input adds no
// source.
TEST(ContentSecurityPolicy, BackendSourcesCoverItsDomainOrItsOwnOrigin) {
  using V = std::vector<std::string>;
  EXPECT_EQ(backendConnectSources("https://abcd.supabase.co"),
            (V{"https://*.supabase.co", "wss://*.supabase.co"}));
  EXPECT_EQ(backendConnectSources("https://example.org"),
            (V{"https://*.example.org", "wss://*.example.org"}));
  EXPECT_EQ(backendConnectSources("http://127.0.0.1:54321"),
            (V{"http://127.0.0.1:54321", "ws://127.0.0.1:54321"}));
  EXPECT_EQ(backendConnectSources("http://localhost:8000/"),
            (V{"http://localhost:8000", "ws://localhost:8000"}));
  EXPECT_TRUE(backendConnectSources("").empty());
  EXPECT_TRUE(backendConnectSources("not a url").empty());
  // With no endpoints and empty nonces the policy still lets the page connect to its own origin,
  // and it must leave the nonce source out rather than write an empty one.
  const std::string local = buildContentSecurityPolicy({}, {}, "", "");
  EXPECT_NE(local.find("connect-src 'self'"), std::string::npos);
  EXPECT_EQ(local.find("nonce-"), std::string::npos);
}

}  // namespace
}  // namespace penlore::host
