// Build-time generator of the embedded content table.
//
//   embed_content OUTPUT.cpp CACHE_DIR [--file KEY=PATH] [--dir PREFIX=DIR]
//                 [--alias KEY=TARGET] [--injected NAME=PATH]
//
// Files are stored Brotli-compressed; later arguments override earlier ones with the same key,
// so the front end's build output replaces the placeholder pages. Missing directories are
// skipped (the front end may not have been built). HTML pages get nonce placeholders on every
// <script> and <style> tag and the SHA-256 digests of their inline scripts are collected; the
// injected scripts (NAME=PATH) are emitted as text constants and their digests are added too.
// The output file is rewritten only when its text changes, and compressed blobs are cached by
// content digest so an unchanged font is not compressed again on every build.

#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kScriptNoncePlaceholder = "__PENLORE_SCRIPT_NONCE__";
constexpr const char* kStyleNoncePlaceholder = "__PENLORE_STYLE_NONCE__";

bool readAll(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  out = buffer.str();
  return true;
}

std::string sha256Hex(const std::string& bytes) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string hex = g_checksum_get_string(checksum);
  g_checksum_free(checksum);
  return hex;
}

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

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Adds nonce placeholders to <script> and <style> tags that have no nonce and returns the
// digests of inline script bodies.
std::string preparePage(const std::string& html, std::set<std::string>& digests) {
  std::string out;
  const std::string folded = lower(html);
  std::size_t pos = 0;
  while (pos < html.size()) {
    std::size_t script = folded.find("<script", pos);
    std::size_t style = folded.find("<style", pos);
    std::size_t tag = std::min(script, style);
    if (tag == std::string::npos) break;
    const bool isScript = tag == script;
    const std::size_t nameEnd = tag + (isScript ? 7 : 6);
    // Only a real tag name: "<scripts" or "<styled" are not ours.
    if (nameEnd < html.size() && !(std::isspace(static_cast<unsigned char>(html[nameEnd])) ||
                                   html[nameEnd] == '>' || html[nameEnd] == '/')) {
      out.append(html, pos, nameEnd - pos);
      pos = nameEnd;
      continue;
    }
    std::size_t close = html.find('>', nameEnd);
    if (close == std::string::npos) break;
    const std::string attributes = folded.substr(nameEnd, close - nameEnd);
    out.append(html, pos, nameEnd - pos);
    if (attributes.find("nonce=") == std::string::npos) {
      out += " nonce=\"";
      out += isScript ? kScriptNoncePlaceholder : kStyleNoncePlaceholder;
      out += "\"";
    }
    out.append(html, nameEnd, close + 1 - nameEnd);
    pos = close + 1;
    if (isScript && attributes.find("src=") == std::string::npos) {
      std::size_t end = folded.find("</script", pos);
      if (end == std::string::npos) end = html.size();
      const std::string body = html.substr(pos, end - pos);
      if (!body.empty()) digests.insert(sha256Base64(body));
    }
  }
  out.append(html, pos, std::string::npos);
  return out;
}

bool compress(const std::string& input, std::string& output) {
  std::size_t size = BrotliEncoderMaxCompressedSize(input.size());
  if (size == 0) size = input.size() + 1024;
  output.resize(size);
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             input.size(), reinterpret_cast<const uint8_t*>(input.data()), &size,
                             reinterpret_cast<uint8_t*>(output.data()))) {
    return false;
  }
  output.resize(size);
  return true;
}

bool cachedCompress(const fs::path& cacheDir, const std::string& input, std::string& output) {
  const fs::path cached = cacheDir / (sha256Hex(input) + ".br");
  if (readAll(cached, output)) return true;
  if (!compress(input, output)) return false;
  const fs::path temporary = cached.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary);
    out.write(output.data(), static_cast<std::streamsize>(output.size()));
  }
  std::error_code ignored;
  fs::rename(temporary, cached, ignored);
  return true;
}

void appendCString(std::string& out, const std::string& text) {
  out += '"';
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n\"\n\"";
    } else if (c < 0x20 || c >= 0x7f) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\%03o", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

bool splitArgument(const std::string& value, std::string& left, std::string& right) {
  const std::size_t eq = value.find('=');
  if (eq == std::string::npos) return false;
  left = value.substr(0, eq);
  right = value.substr(eq + 1);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: embed_content OUTPUT.cpp CACHE_DIR [--file K=P] [--dir PREFIX=DIR] "
                 "[--alias K=TARGET] [--injected NAME=PATH]\n";
    return 2;
  }
  const fs::path outputPath = argv[1];
  const fs::path cacheDir = argv[2];
  fs::create_directories(cacheDir);

  std::map<std::string, fs::path> files;  // key -> source file
  std::vector<std::pair<std::string, std::string>> aliases;
  std::vector<std::pair<std::string, fs::path>> injected;
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    std::string left, right;
    if (!splitArgument(argv[i + 1], left, right)) {
      std::cerr << "embed_content: bad argument " << argv[i + 1] << "\n";
      return 2;
    }
    if (flag == "--file") {
      if (!fs::is_regular_file(right)) {
        std::cerr << "embed_content: missing file " << right << "\n";
        return 1;
      }
      files[left] = right;
    } else if (flag == "--dir") {
      if (!fs::is_directory(right)) continue;
      for (const auto& entry : fs::recursive_directory_iterator(right)) {
        if (!entry.is_regular_file()) continue;
        const std::string relative = fs::relative(entry.path(), right).generic_string();
        if (relative.ends_with(".map")) continue;  // source maps stay out of the executable
        files[left + relative] = entry.path();
      }
    } else if (flag == "--alias") {
      aliases.emplace_back(left, right);
    } else if (flag == "--injected") {
      injected.emplace_back(left, right);
    } else {
      std::cerr << "embed_content: unknown flag " << flag << "\n";
      return 2;
    }
  }

  std::set<std::string> digests;
  std::vector<std::pair<std::string, std::string>> injectedTexts;
  for (const auto& [name, path] : injected) {
    std::string text;
    if (!readAll(path, text)) {
      std::cerr << "embed_content: cannot read " << path << "\n";
      return 1;
    }
    digests.insert(sha256Base64(text));
    injectedTexts.emplace_back(name, text);
  }

  std::string blobs;
  std::string entries;
  std::map<std::string, std::size_t> blobOfKey;
  std::size_t blobIndex = 0;
  std::string blobTable;
  for (const auto& [key, path] : files) {
    std::string bytes;
    if (!readAll(path, bytes)) {
      std::cerr << "embed_content: cannot read " << path << "\n";
      return 1;
    }
    if (key.ends_with(".html")) bytes = preparePage(bytes, digests);
    std::string compressed;
    if (!cachedCompress(cacheDir, bytes, compressed)) {
      std::cerr << "embed_content: compression failed for " << path << "\n";
      return 1;
    }
    blobs += "alignas(8) const unsigned char kBlob" + std::to_string(blobIndex) + "[] = {";
    for (std::size_t i = 0; i < compressed.size(); ++i) {
      if (i % 40 == 0) blobs += '\n';
      blobs += std::to_string(static_cast<unsigned char>(compressed[i]));
      blobs += ',';
    }
    blobs += "};\n";
    blobTable += "    {kBlob" + std::to_string(blobIndex) + ", " +
                 std::to_string(compressed.size()) + ", " + std::to_string(bytes.size()) + "},\n";
    blobOfKey[key] = blobIndex++;
  }
  std::map<std::string, std::size_t> allKeys = blobOfKey;
  for (const auto& [alias, target] : aliases) {
    auto found = blobOfKey.find(target);
    if (found == blobOfKey.end()) {
      std::cerr << "embed_content: alias " << alias << " names missing " << target << "\n";
      return 1;
    }
    allKeys[alias] = found->second;
  }
  for (const auto& [key, blob] : allKeys) {
    entries += "    {";
    appendCString(entries, key);
    entries += ", " + std::to_string(blob) + "},\n";
  }

  std::string out;
  out += "// Generated by embed_content; do not edit.\n";
  out += "#include \"host/embedded_data.h\"\n\nnamespace penlore::host::embedded {\nnamespace {\n";
  out += blobs;
  out += "}  // namespace\n\nconst Blob kBlobs[] = {\n" + blobTable + "};\n";
  out += "const std::size_t kBlobCount = " + std::to_string(blobIndex) + ";\n\n";
  out += "const Entry kEntries[] = {\n" + entries + "};\n";
  out += "const std::size_t kEntryCount = " + std::to_string(allKeys.size()) + ";\n\n";
  out += "const char* const kInlineScriptDigests[] = {\n";
  for (const auto& digest : digests) {
    out += "    ";
    appendCString(out, digest);
    out += ",\n";
  }
  if (digests.empty()) out += "    nullptr,\n";
  out += "};\nconst std::size_t kInlineScriptDigestCount = " + std::to_string(digests.size()) +
         ";\n\n";
  for (const auto& [name, text] : injectedTexts) {
    out += "const char* const " + name + " =\n";
    appendCString(out, text);
    out += ";\n";
  }
  out += "\n}  // namespace penlore::host::embedded\n";

  std::string previous;
  if (readAll(outputPath, previous) && previous == out) return 0;
  fs::create_directories(outputPath.parent_path());
  const fs::path temporary = outputPath.string() + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary);
    file << out;
    if (!file) {
      std::cerr << "embed_content: cannot write " << temporary << "\n";
      return 1;
    }
  }
  fs::rename(temporary, outputPath);
  return 0;
}
