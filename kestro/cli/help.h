#pragma once
// kestro-cli's help: the whole program's (--help) and each command's
// (kestro-cli COMMANDE --help), made from one table of commands.
#include <string>
#include <string_view>

namespace kestro::cli {

std::string program_help();
// Empty for an unknown command.
std::string command_help(std::string_view command);

}  // namespace kestro::cli
