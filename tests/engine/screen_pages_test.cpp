// Pages that print as they look (grey, RGB and Lab colours, overprint without CMYK) are drawn
// and compared on screen alone: their result images stay byte for byte what they have always
// been. The hashes were taken from the engine as it was before pages were also compared as they
// print; a change here changes what operators see on every such page.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/page_job.hpp"
#include "fixtures/colour_pages.hpp"
#include "fixtures/temp_folder.hpp"

namespace fx = tesmira::fixtures;
using tesmira::Json;

namespace {

std::uint64_t fnv1a(const cv::Mat& image) {
    std::uint64_t hash = 14695981039346656037ull;
    for (int r = 0; r < image.rows; ++r) {
        const uchar* p = image.ptr(r);
        for (std::size_t i = 0; i < image.cols * image.elemSize(); ++i) hash = (hash ^ p[i]) * 1099511628211ull;
    }
    return hash;
}

}  // namespace

TEST(ScreenPages, ResultImagesStayByteForByteAsTheyWere) {
    fx::TempFolder folder;
    fx::write_screen_page(folder.path() / "before.pdf", false);
    fx::write_screen_page(folder.path() / "after.pdf", true);
    struct Case {
        int dpi;
        bool noise;
        std::uint64_t hash;
        int regions;
    } cases[] = {
        {144, false, 5128625084914947371ull, 8},
        {300, false, 16056273611381739492ull, 15},
        {300, true, 16056273611381739492ull, 15},
    };
    for (const Case& c : cases) {
        const Json settings{{"page", 1},
                            {"dpi", c.dpi},
                            {"tolerance", 1},
                            {"opacity", 10},
                            {"border", 2},
                            {"tiny_markers", true},
                            {"grain", c.noise},
                            {"stamp", true},
                            {"diagnostic_images", false}};
        const tesmira::engine::ComparedPage page =
            tesmira::engine::compare_page(folder.path(), tesmira::engine::read_page_settings(settings));
        EXPECT_EQ(fnv1a(page.published), c.hash) << c.dpi << " dpi, noise pass " << c.noise;
        EXPECT_EQ(page.stats.regions, c.regions) << c.dpi << " dpi, noise pass " << c.noise;
    }
}
