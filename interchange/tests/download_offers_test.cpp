/*
 * Checks that a download offer can be looked at without using it up, is handed out once, and
 * lapses at its time limit. A scheduler advanced by hand stands in for real time, so expiry is
 * tested to the exact unit and leftover timers can be counted.
 */
#include "interchange/download_offers.h"

#include <gtest/gtest.h>

#include <set>

namespace penlore::interchange {
namespace {

TEST(DownloadOffers, AnOfferIsTakenOnceAndDroppedAfterItsTimeLimit) {
  common::ManualScheduler clock;
  DownloadOffers offers(clock);
  const std::string path = offers.offer({"Pilot.pdf", "application/pdf", "%PDF-1.5"});
  ASSERT_EQ(path.rfind("/download/", 0), 0u);
  ASSERT_NE(offers.find(path), nullptr);  // looking leaves it offered
  auto taken = offers.take(path);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->fileName, "Pilot.pdf");
  EXPECT_EQ(taken->contentType, "application/pdf");
  EXPECT_EQ(taken->bytes, "%PDF-1.5");
  EXPECT_FALSE(offers.take(path));

  const std::string late = offers.offer({"Pilot.fdx", "application/xml", "<x/>"});
  // One unit short of the limit the offer still stands; the next unit drops it.
  clock.advance(DownloadOffers::kTimeLimit - 1);
  EXPECT_NE(offers.find(late), nullptr);
  clock.advance(1);
  EXPECT_FALSE(offers.take(late));
  EXPECT_EQ(offers.size(), 0u);
  EXPECT_EQ(clock.pendingCount(), 0u);  // a taken offer's timer went with it

  for (const char* wrong : {"", "/download/", "/download", "/other/x"})
    EXPECT_FALSE(offers.take(wrong)) << wrong;
}

TEST(DownloadOffers, NamesAreLongRandomAndUrlSafe) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string name = unguessableName();
    ASSERT_EQ(name.size(), 43u);
    for (char c : name)
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') << name;
    seen.insert(name);
  }
  // The set swallows repeats, so 200 entries mean that no name came twice.
  EXPECT_EQ(seen.size(), 200u);
}

TEST(DownloadOffers, GoingAwayCancelsItsTimers) {
  // Declared outside the inner scope, so it outlives the offers and can still be asked about their
  // timers.
  common::ManualScheduler clock;
  {
    DownloadOffers offers(clock);
    (void)offers.offer({"a.pdf", "application/pdf", "x"});
  }
  EXPECT_EQ(clock.pendingCount(), 0u);
  // A timer left behind would fire here, after its owner is gone.
  clock.advance(DownloadOffers::kTimeLimit);
}

}  // namespace
}  // namespace penlore::interchange
