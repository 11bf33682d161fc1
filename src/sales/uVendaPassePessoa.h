// uVendaPassePessoa: the sales module's steps for the person module's free-pass tickets
// (persons/uVendaPasse.h), each call on a sales module of the calling session.
#pragma once

#include <memory>

class TVendaPasse;

// The steps for one call; the composition root sets this as the person module's hook.
std::unique_ptr<TVendaPasse> CriarVendaPassePorVendas();
