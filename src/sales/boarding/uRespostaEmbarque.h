// uRespostaEmbarque: the electronic-boarding API's status reply, read apart from the
// request so that only the reply's text decides the answer (and a fuzz target reads it
// exactly as the module does).
#pragma once

#include <string_view>

// True when the reply is a JSON object whose "status" is the text "UP"; false for an
// empty reply or another status. Raises platform::Exception for a reply that is not a
// JSON object.
bool LerStatusEmbarqueEletronico(std::string_view corpo);
