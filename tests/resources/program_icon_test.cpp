// The program icon as the executable carries it: the only icon group, MAINICON, in Russian
// (language 1049), with the fourteen images of the program's design, none of them compressed.
// Wide resource names (RT_ICON and the like) for the wide calls.
#define UNICODE
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <vector>

namespace {

constexpr WORD kRussian = MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT);

// The directory of an icon group as resources store it (not as .ico files do).
#pragma pack(push, 2)
struct GroupHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
struct GroupEntry {
    BYTE width;
    BYTE height;
    BYTE colorCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInResource;
    WORD id;
};
#pragma pack(pop)

struct Resource {
    const BYTE* data = nullptr;
    DWORD size = 0;
};

Resource findResource(LPCWSTR type, LPCWSTR name, WORD language) {
    const HRSRC found = FindResourceExW(nullptr, type, name, language);
    if (found == nullptr) {
        return {};
    }
    const HGLOBAL loaded = LoadResource(nullptr, found);
    return {static_cast<const BYTE*>(LockResource(loaded)), SizeofResource(nullptr, found)};
}

BOOL CALLBACK countName(HMODULE, LPCWSTR, LPWSTR, LONG_PTR count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

BOOL CALLBACK collectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR languages) {
    reinterpret_cast<std::vector<WORD>*>(languages)->push_back(language);
    return TRUE;
}

TEST(ProgramIcon, IsTheOnlyIconGroupAndIsRussian) {
    int groups = 0;
    EnumResourceNamesW(nullptr, RT_GROUP_ICON, countName, reinterpret_cast<LONG_PTR>(&groups));
    EXPECT_EQ(groups, 1);
    std::vector<WORD> languages;
    EnumResourceLanguagesW(nullptr, RT_GROUP_ICON, L"MAINICON", collectLanguage,
                           reinterpret_cast<LONG_PTR>(&languages));
    EXPECT_EQ(languages, std::vector<WORD>{kRussian});
    EXPECT_EQ(kRussian, 1049);
}

TEST(ProgramIcon, HoldsTheFourteenUncompressedImages) {
    const Resource group = findResource(RT_GROUP_ICON, L"MAINICON", kRussian);
    ASSERT_NE(group.data, nullptr);
    ASSERT_GE(group.size, sizeof(GroupHeader));
    GroupHeader header;
    std::memcpy(&header, group.data, sizeof header);
    EXPECT_EQ(header.type, 1);  // icons, not cursors
    ASSERT_EQ(group.size, sizeof(GroupHeader) + header.count * sizeof(GroupEntry));

    // (size in pixels, bits per pixel); 256 would be stored as 0.
    using Image = std::tuple<int, int>;
    std::vector<Image> images;
    for (int i = 0; i < header.count; ++i) {
        GroupEntry entry;
        std::memcpy(&entry, group.data + sizeof(GroupHeader) + i * sizeof(GroupEntry),
                    sizeof entry);
        SCOPED_TRACE(testing::Message() << "image " << i << ", " << int(entry.width) << " px, "
                                        << entry.bitCount << " bits");
        EXPECT_EQ(entry.width, entry.height);
        images.emplace_back(entry.width, entry.bitCount);

        const Resource image = findResource(RT_ICON, MAKEINTRESOURCEW(entry.id), kRussian);
        ASSERT_NE(image.data, nullptr);
        EXPECT_EQ(image.size, entry.bytesInResource);
        // An uncompressed image starts with its bitmap header; a PNG with its signature.
        ASSERT_GE(image.size, sizeof(BITMAPINFOHEADER));
        BITMAPINFOHEADER bitmap;
        std::memcpy(&bitmap, image.data, sizeof bitmap);
        EXPECT_EQ(bitmap.biSize, sizeof(BITMAPINFOHEADER));
        EXPECT_EQ(bitmap.biCompression, static_cast<DWORD>(BI_RGB));
        EXPECT_EQ(bitmap.biWidth, entry.width);
        EXPECT_EQ(bitmap.biHeight, 2 * entry.height);  // the colour image and its mask
        EXPECT_EQ(bitmap.biBitCount, entry.bitCount);

        // The system itself makes an icon of the image, as it does for the taskbar and Explorer.
        const HICON icon =
            CreateIconFromResourceEx(const_cast<BYTE*>(image.data), image.size, TRUE, 0x00030000,
                                     entry.width, entry.height, LR_DEFAULTCOLOR);
        EXPECT_NE(icon, nullptr);
        if (icon != nullptr) {
            DestroyIcon(icon);
        }
    }
    std::vector<Image> expected = {{48, 4},  {32, 4},   {16, 4},  {48, 8},  {32, 8},
                                   {16, 8},  {128, 32}, {96, 32}, {72, 32}, {64, 32},
                                   {48, 32}, {32, 32},  {24, 32}, {16, 32}};
    std::sort(images.begin(), images.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(images, expected);
}

}  // namespace
