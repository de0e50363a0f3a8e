#pragma once
// What the export tests share: the authority's key pair, made once by its
// tool, and the result files of a chained run made by hand (the RHA trailer
// holds the check value of the anonymous file).
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>

#include "crclavix/crc16.h"
#include "support.h"

namespace kestro::test {

inline std::string seal_of(const std::string& ano) {
  auto k = crclavix::key_text(crclavix::crc16(ano));
  return std::string(k.data(), 4);
}

// 2048 bits to keep it quick.
struct Keys {
  fs::path dir, priv, pub;
  Keys() {
    ProgramDir prog;
    dir = fs::temp_directory_path() / ("kestro-keys-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    priv = dir / "prive.pem";
    pub = dir / "pub.key";
    EXPECT_EQ(
        run_tool(prog, "tutelle",
                 {"cles", "--prive", priv.string(), "--pub", pub.string(), "--bits", "2048", "--force"}),
        0);
  }
  ~Keys() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

inline const Keys& keys() {
  static Keys k;
  return k;
}

// pub.key in the program directory and the files of a run named "run" in
// its wks; sha: the content of run.sha.
inline void write_run(const ProgramDir& prog, const std::string& sha = "SRHA\r\n") {
  const std::string ano = "0001ANOHOSP\r\n0002ANOHOSP\r\n";
  fs::copy_file(keys().pub, prog.path() / "pub.key", fs::copy_options::overwrite_existing);
  write_bytes(prog.wks() / "run.ano", ano);
  write_bytes(prog.wks() / "run.sha", sha);
  write_bytes(prog.wks() / "run.ctrls", "");
  write_bytes(prog.wks() / "run.rha", "RHA line 1\r\nRHA line 2\r\n" + seal_of(ano) + "ABCD");
}

// Every file under a folder with its bytes, to compare a folder before and
// after ("<dir>/" marks a folder).
inline std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::string name = fs::relative(it->path(), dir).string();
    if (it->is_directory())
      files[name + "/"] = "";
    else
      files[name] = read_bytes(it->path());
  }
  return files;
}

}  // namespace kestro::test
