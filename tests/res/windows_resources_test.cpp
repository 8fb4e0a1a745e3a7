// What windres made of the script: the executable holds its resources and
// no others, all in Chinese (PRC).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Listed {
  std::string type, name;
  WORD language;
};

std::string Id(LPCSTR id) {
  return IS_INTRESOURCE(id) ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(id)) : id;
}

BOOL CALLBACK OnLanguage(HMODULE, LPCSTR type, LPCSTR name, WORD language, LONG_PTR out) {
  reinterpret_cast<std::vector<Listed> *>(out)->push_back({Id(type), Id(name), language});
  return TRUE;
}

BOOL CALLBACK OnName(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR out) {
  return EnumResourceLanguagesA(module, type, name, OnLanguage, out);
}

BOOL CALLBACK OnType(HMODULE module, LPSTR type, LONG_PTR out) {
  return EnumResourceNamesA(module, type, OnName, out);
}

TEST(GameResources, AllAreChinesePrcAndNothingElseIsListed) {
  std::vector<Listed> listed;
  ASSERT_TRUE(EnumResourceTypesA(nullptr, OnType, reinterpret_cast<LONG_PTR>(&listed)));
  // 64 pictures, the icon group and its two images, the cursor group and
  // its image, the click.
  std::string all;
  for (const Listed &r : listed) all += r.type + " " + r.name + "; ";
  EXPECT_EQ(listed.size(), 64u + 1 + 2 + 1 + 1 + 1) << all;
  for (const Listed &r : listed) EXPECT_EQ(r.language, 2052) << r.type << " " << r.name;
}

}  // namespace
