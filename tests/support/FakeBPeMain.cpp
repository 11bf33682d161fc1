// velumar_bpe_fake: the fake BP-e service as a program, for scripts/run's demo. It listens
// on 127.0.0.1 (a free port), prints its base address on the first line of its output,
// writes its rows in the private database named by VELUMAR_TEST_DB_* (scripts/db env) and
// answers until it is stopped (SIGTERM, SIGINT). Options: --token T (the demo token when
// absent), --ambiente N (environment of the keys events name, 2 when absent).
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "support/FakeBPeService.h"
#include "support/TestDb.h"

int main(int argc, char** argv) {
    std::string token = velumar::test::FakeBPeService::kTokenDemo;
    int ambiente = 2;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--token") == 0) token = argv[i + 1];
        else if (std::strcmp(argv[i], "--ambiente") == 0) ambiente = std::atoi(argv[i + 1]);
    }
    sigset_t sinais;
    sigemptyset(&sinais);
    sigaddset(&sinais, SIGTERM);
    sigaddset(&sinais, SIGINT);
    pthread_sigmask(SIG_BLOCK, &sinais, nullptr);  // the server's threads inherit the mask
    try {
        velumar::test::FakeBPeService bpe(token, velumar::test::OpenTestDb());
        bpe.TipoAmbiente(ambiente);
        std::cout << bpe.BaseUrl() << std::endl;
        int sinal = 0;
        sigwait(&sinais, &sinal);
    } catch (const std::exception& e) {
        std::cerr << "velumar_bpe_fake: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
