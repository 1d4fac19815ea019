#include "PlatformSharedLibrary.h"

#include <gtest/gtest.h>
#include <memory>
#include <png.h>

// Declared for its type only: no library defines it.
extern "C" int qv_no_such_function(int);

namespace {

struct PngVersion {
    QV_LIBRARY_FUNCTION(png_access_version_number)
    bool resolveAll(const PlatformSharedLibrary& library) {
        return true QV_LIBRARY_RESOLVE(png_access_version_number);
    }
};

// One function the library has and one it lacks.
struct PngVersionAndMissing {
    QV_LIBRARY_FUNCTION(png_access_version_number)
    QV_LIBRARY_FUNCTION(qv_no_such_function)
    bool resolveAll(const PlatformSharedLibrary& library) {
        return true QV_LIBRARY_RESOLVE(png_access_version_number) QV_LIBRARY_RESOLVE(qv_no_such_function);
    }
};

} // namespace

TEST(PlatformSharedLibrary, ResolvesEveryFunctionOfATableOrGivesNoTable) {
    // The program keeps its tables for good; this one goes with the test.
    std::unique_ptr<const PngVersion> png(PlatformSharedLibrary::load<PngVersion>(QV_PNG_SONAME));
    ASSERT_NE(png, nullptr);
    // The library the build's headers belong to.
    EXPECT_EQ(png->png_access_version_number(), png_uint_32(PNG_LIBPNG_VER));

    EXPECT_EQ(PlatformSharedLibrary::load<PngVersionAndMissing>(QV_PNG_SONAME), nullptr);
    EXPECT_EQ(PlatformSharedLibrary::load<PngVersion>("libqv-no-such-library.so.0"), nullptr);

    PlatformSharedLibrary missing("libqv-no-such-library.so.0");
    EXPECT_FALSE(missing.isOpen());
    decltype(&png_access_version_number) fn = &png_access_version_number;
    EXPECT_FALSE(missing.resolve("png_access_version_number", fn));
    EXPECT_EQ(fn, nullptr);
}
