// uVendaPassePessoa: the sales module's steps for the person module's free-pass tickets
// (persons/uVendaPasse.h), each call on a sales module of the calling session.
#pragma once

// Installs the steps in the person module; the program's class table calls it at start.
void InstalarVendaPasseNaPessoa();
