#pragma once

#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <vector>

// Starts the built standalone application with exactly the environment `env`
// ("NAME=value" entries); returns its process id, or -1 when it could not be started.
inline pid_t spawnStandalone (std::vector<std::string> env)
{
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    std::string program = VANTRELLE_STANDALONE;
    char* argv[] = { program.data(), nullptr };
    pid_t pid = -1;
    return posix_spawn (&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? pid : -1;
}
