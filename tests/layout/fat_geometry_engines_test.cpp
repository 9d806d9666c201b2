// Both disk engines and the scan tasks place FAT clusters by one geometry:
// on a volume whose root folder ends inside a sector (24 entries of 32
// bytes in 512-byte sectors take 1.5 sectors, so 2), cluster 2 begins after
// the second root sector for all of them.
#include <gtest/gtest.h>

#include <string>

#include "disk/source/vz_drive.h"
#include "scan/tasks/cluster_geometry.h"
#include "tests/support/disk/xdrive_fixture.h"
#include "tests/support/files.h"

using namespace xdrivetest;

namespace {

class FatGeometryEngines : public DriveTest {
protected:
    // 2048 numbered sectors: 1 reserved, 2 FATs of 8, a root of 24 entries.
    std::string Image() {
        Bytes b = NumberedImage(2048, 512);
        Fat16Boot(b, 0, 512, 2048);
        Put16(b, 0x11, 24);
        std::string path = folder + "/root24.img";
        testsupport::WriteBytes(path, b);
        return path;
    }
    static constexpr uint64_t kFirstDataSector = 1 + 2 * 8 + 2;
};

TEST_F(FatGeometryEngines, ClusterTwoStartsAfterAPartlyUsedRootSector) {
    const std::string path = Image();

    VZ_Drive older;
    VZ_Source vz{};
    std::string name = path;
    vz.ImageFileName = name.data();
    vz.Flags = VZ_FILE;
    ASSERT_TRUE(older.LoadDisk(&vz));
    EXPECT_EQ(older.FatRootDirSectors(), 2u);
    EXPECT_EQ(older.FatFirstDataSector(), kFirstDataSector);

    ZEMTA::X_SOURCE s;
    ZEMTA::X_Drive drive;
    ASSERT_TRUE(drive.LoadDisk(ImageSource(s, path), 0));
    const ZEMTA::ClusterGeometry g = ZEMTA::ClusterGeometry::Of(drive);
    EXPECT_EQ(g.FatDataStart(), kFirstDataSector);
    EXPECT_EQ(g.FirstSectorOfCluster(2), kFirstDataSector);
    EXPECT_EQ(g.FirstSectorOfCluster(3), kFirstDataSector + 4);
    // The sector read for cluster 2 is the first one past the root.
    std::vector<uint8_t> sector(512);
    ASSERT_TRUE(drive.ReadAt(g.SectorPosition(g.FirstSectorOfCluster(2)), sector.data(), 1));
    EXPECT_EQ(sector[0], kFirstDataSector);
    drive.Close();
}

}  // namespace
