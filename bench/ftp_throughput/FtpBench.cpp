// ark_ftp_bench: downloads or uploads files through CFtpClient the way the
// program does (TYPE I, PASV, RETR/STOR, 512-byte blocks, final reply) and
// prints the bytes, files and seconds it took.
//
//   ark_ftp_bench HOST PORT USER PASSWORD BOX get|put PAUSE_MS LOCAL_DIR NAME...
//   (a NAME of @FILE reads the names from FILE, one a line)

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ftp/FtpClient.h"

namespace {

constexpr std::size_t kLocalBuffer = 256 * 1024;

// XORs each password byte with the key, which repeats when the password is longer, and writes the
// result as two upper-case hex digits. The text is therefore twice as long as the password: byte
// 41 against key byte 03 gives "42". The key needs at least one character, since its length is the
// divisor.
std::string Encode(const std::string& password) {
    static const char kKey[] = ARK_CIFRA_KEY;
    std::string out;
    char digits[3];
    for (std::size_t i = 0; i < password.size(); ++i) {
        // The casts keep a byte above 7F from being sign-extended, which would print eight digits
        // and cut them to "FF" in this buffer.
        std::snprintf(digits, sizeof digits, "%02X",
                      static_cast<unsigned char>(password[i]) ^
                          static_cast<unsigned char>(kKey[i % (sizeof kKey - 1)]));
        out += digits;
    }
    return out;
}

// True only when the local file, every block and the closing step all succeed. bytes is a running
// total over all files, so it is added to and not reset; a failed download leaves its partial file
// in place.
bool Get(CFtpClient& client, const std::string& name, const std::string& path, long long& bytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    std::setvbuf(out, nullptr, _IOFBF, kLocalBuffer); // as lftp: large local writes
    // A failure here skips the loop, but both closing steps below still run.
    bool ok = client.SetType(kFtpTypeBinary) && client.OpenTransfer(name.c_str(), kFtpDirDownload);
    char block[512];
    while (ok) {
        int n = client.ReadData(block, sizeof block);
        // Zero is the normal end of the data; a negative count is a failed read.
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = std::fwrite(block, 1, static_cast<std::size_t>(n), out) == static_cast<std::size_t>(n);
        bytes += n;
    }
    // fclose writes out what is still buffered, so a full disk may show only here. It stands left
    // of && to close the file after a failure too.
    ok = (std::fclose(out) == 0) && ok;
    return client.CloseTransfer(0) == 1 && ok;
}

bool Put(CFtpClient& client, const std::string& name, const std::string& path, long long& bytes) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return false;
    std::setvbuf(in, nullptr, _IOFBF, kLocalBuffer);
    bool ok = client.SetType(kFtpTypeBinary) && client.OpenTransfer(name.c_str(), kFtpDirUpload);
    char block[512];
    while (ok) {
        // The last block may be short: a 1300-byte file gives 512, 512 and 276, then 0 ends the
        // loop.
        std::size_t n = std::fread(block, 1, sizeof block, in);
        if (n == 0)
            break;
        ok = client.WriteData(block, static_cast<int>(n)) == static_cast<int>(n);
        bytes += static_cast<long long>(n);
    }
    std::fclose(in);
    // CloseTransfer comes first so that it is called even when the upload has already failed.
    return client.CloseTransfer(0) == 1 && ok;
}

} // namespace

int main(int argc, char** argv) {
    // Nine arguments follow the program name, the ninth being the first NAME.
    if (argc < 10) {
        std::fprintf(stderr,
                     "usage: %s HOST PORT USER PASSWORD BOX get|put PAUSE_MS LOCAL_DIR "
                     "NAME...|@LIST\n",
                     argv[0]);
        return 2;
    }
    std::string host = argv[1], user = argv[3], password = argv[4], box = argv[5];
    std::string mode = argv[6], dir = argv[8];
    int port = std::atoi(argv[2]);
    std::vector<std::string> names;
    for (int i = 9; i < argc; ++i) {
        std::string arg = argv[i];
        // A lone "@" is taken as a file name. Empty lines in a list are skipped.
        if (arg.size() > 1 && arg[0] == '@') {
            std::ifstream list(arg.substr(1));
            for (std::string line; std::getline(list, line);)
                if (!line.empty())
                    names.push_back(line);
        } else {
            names.push_back(arg);
        }
    }
    CFtpClient client;
    client.SetTrace(0);
    client.SetPauseMs(std::atoi(argv[7]));
    for (int which = 0; which < 2; ++which) {
        client.SetCtrlTimeout(which, 30);
        client.SetDataTimeout(which, 30);
    }
    client.SetConnectTimeout(10);

    // The clock starts before the login and stops after Disconnect, so the seconds cover the whole
    // session, not just the data.
    auto start = std::chrono::steady_clock::now();
    if (!client.Connect(host.c_str(), user.c_str(), Encode(password).c_str(), port) ||
        !client.ChangeDir(box.c_str())) {
        std::fprintf(stderr, "login failed: %u %s\n", client.LastError().Code(),
                     client.LastError().Text().c_str());
        return 1;
    }
    long long bytes = 0;
    for (const std::string& name : names) {
        std::string path = dir + "/" + name;
        bool ok = mode == "get" ? Get(client, name, path, bytes) : Put(client, name, path, bytes);
        if (!ok) {
            std::fprintf(stderr, "%s %s failed: %u %s\n", mode.c_str(), name.c_str(),
                         client.LastError().Code(), client.LastError().Text().c_str());
            return 1;
        }
    }
    client.Disconnect(1);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%lld %zu %.6f\n", bytes, names.size(), seconds);
    return 0;
}
