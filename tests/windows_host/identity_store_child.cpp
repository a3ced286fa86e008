// One process of an installation using the device identity store, for the tests that need
// several: "id FOLDER GATE" says "ready", waits while the test holds GATE locked, so that the
// test releases every process at once, then prints the installation id; "own FOLDER ACCOUNT" takes the owner lock, stores ACCOUNT as
// the consent and holds the lock until its input ends; "look FOLDER" tries the consent record.
#include "device_identity_store.h"
#include "linux_identity_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    using trivalo::host::DeviceIdentityStore;
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    DeviceIdentityStore store(std::make_unique<trivalo::host::LinuxIdentityFiles>(), argv[2]);
    if (mode == "id" && argc == 4) {
        const int gate = ::open(argv[3], O_RDONLY | O_CLOEXEC);
        if (gate < 0) return 3;
        std::printf("ready\n");
        std::fflush(stdout);
        if (::flock(gate, LOCK_SH) != 0) return 3;
        std::printf("%s\n", store.installationId().c_str());
    } else if (mode == "own" && argc == 4) {
        const bool owner = store.acquireOwner();
        const bool written = store.writeConsent(argv[3]);
        std::printf("owner=%d written=%d\n", owner, written);
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
    } else if (mode == "look") {
        const bool owner = store.acquireOwner();
        const std::string consent = store.consent();
        const bool written = store.writeConsent("fedcba9876543210fedcba98");
        std::printf("owner=%d consent=%s written=%d\n", owner, consent.c_str(), written);
    } else {
        return 2;
    }
    return 0;
}
