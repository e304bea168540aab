// Build-time generator of the program's icons: PNG icons of the sizes the web manifest and the
// desktop menus need, and a favicon.ico holding 16, 32 and 48 pixel PNG images.
//
//   make_icons OUTPUT_DIR

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A quarter turn in radians. Cairo measures angles from the positive x axis towards positive y,
// which points down, so minus this value is the top of a circle and plus this value its bottom.
constexpr double G_PI_2_ = 1.57079632679489661923;

// Cairo may hand over the PNG in several pieces, so each piece is appended to the string that the
// closure points to.
cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// A rounded dark square with a pale page and a pen stroke: the program's mark.
std::string drawIcon(int size) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  const double s = size;
  const double r = s * 0.18;
  // With no current point the first arc starts cleanly. Each later arc is joined to the end of the
  // one before by a straight line, which draws the sides without any line_to.
  cairo_new_sub_path(cr);
  cairo_arc(cr, s - r, r, r, -G_PI_2_, 0);
  cairo_arc(cr, s - r, s - r, r, 0, G_PI_2_);
  cairo_arc(cr, r, s - r, r, G_PI_2_, 2 * G_PI_2_);
  cairo_arc(cr, r, r, r, 2 * G_PI_2_, 3 * G_PI_2_);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0.11, 0.14, 0.20);
  cairo_fill(cr);
  // Page.
  cairo_rectangle(cr, s * 0.26, s * 0.18, s * 0.48, s * 0.64);
  cairo_set_source_rgb(cr, 0.97, 0.96, 0.92);
  cairo_fill(cr);
  // Lines of text.
  cairo_set_source_rgb(cr, 0.55, 0.58, 0.64);
  // The tops lie at 0.30, 0.41, 0.52 and 0.63 of the size. Even bars run from 0.32 to 0.66 and odd
  // ones from 0.38 to 0.62, all inside the page. At 16 pixels a bar would be 0.56 high, so the
  // minimum of 1 keeps it visible.
  for (int i = 0; i < 4; ++i) {
    const double y = s * (0.30 + 0.11 * i);
    const double left = s * (i % 2 ? 0.38 : 0.32);
    cairo_rectangle(cr, left, y, s * (i % 2 ? 0.24 : 0.34), std::max(1.0, s * 0.035));
    cairo_fill(cr);
  }
  // Pen.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // At 16 pixels the pen would be 1.12 wide and is raised to 1.5; at 32 it is 2.24 and the minimum
  // no longer matters.
  cairo_set_line_width(cr, std::max(1.5, s * 0.07));
  cairo_set_source_rgb(cr, 0.96, 0.62, 0.15);
  cairo_move_to(cr, s * 0.80, s * 0.30);
  cairo_line_to(cr, s * 0.52, s * 0.72);
  cairo_stroke(cr);
  cairo_destroy(cr);
  std::string png;
  cairo_surface_write_to_png_stream(surface, appendToString, &png);
  cairo_surface_destroy(surface);
  return png;
}

// Writes the low byte first whatever the machine's own byte order, as the icon format needs:
// 0x1234 becomes 34 12.
void put16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>((value >> 8) & 0xff);
}
void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xffff);
  put16(out, value >> 16);
}

// Leaves a file that already holds these bytes untouched, so its modification time stays and steps
// that depend on it need not run again.
bool writeFile(const fs::path& path, const std::string& bytes) {
  std::string previous;
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::ostringstream buffer;
      buffer << in.rdbuf();
      previous = buffer.str();
    }
  }
  if (previous == bytes) return true;
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_icons OUTPUT_DIR\n";
    return 2;
  }
  const fs::path dir = argv[1];
  fs::create_directories(dir);
  for (int size : {32, 72, 96, 128, 144, 152, 192, 256, 384, 512}) {
    const std::string name = "icon-" + std::to_string(size) + "x" + std::to_string(size) + ".png";
    if (!writeFile(dir / name, drawIcon(size))) return 1;
  }
  if (!writeFile(dir / "icon-128x128@2x.png", drawIcon(256))) return 1;

  // favicon.ico: an icon directory of PNG images.
  const std::vector<int> sizes = {16, 32, 48};
  std::vector<std::string> images;
  for (int size : sizes) images.push_back(drawIcon(size));
  std::string ico;
  put16(ico, 0);
  put16(ico, 1);
  put16(ico, static_cast<unsigned>(sizes.size()));
  // The images follow a 6-byte header and one 16-byte entry per image, so with three images the
  // first starts at 6 + 48 = 54.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    // Width and height have one byte each, which is enough for 48.
    ico += static_cast<char>(sizes[i]);
    ico += static_cast<char>(sizes[i]);
    ico += '\0';  // no palette
    ico += '\0';
    put16(ico, 1);   // colour planes
    put16(ico, 32);  // bits per pixel
    put32(ico, static_cast<std::uint32_t>(images[i].size()));
    put32(ico, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  // The images must follow in the order of their entries, because the offsets were summed in that
  // order.
  for (const auto& image : images) ico += image;
  return writeFile(dir / "favicon.ico", ico) ? 0 : 1;
}
