// uSMBusca: `TSMBusca` (registration DSCBusca), the point-of-sale client's search module:
// the provider DSPBusca, which answers the rows of a search statement the client writes
// (its OwnerData), and ConsultarHistoricoPessoa, who last changed a person's registration
// and when. One instance per session.
//
// DSPBusca runs client SQL, so it runs one statement that only reads: the text must be a
// single SELECT calling only functions of an allow-list (VerificarConsultaBusca). It runs
// as the search's own database account ([ConfigPadrao] UsuarioBusca), whose grants hold
// only what the search screens read, in a read-only transaction, stopped by the database
// after BuscaTempoMaximo seconds (5) or as soon as the client's session ends, and refused
// with a clear error, instead of cut, past BuscaLimiteLinhas rows (100 000) or
// BuscaLimiteBytes bytes of values (8 MiB). Only logged-in TCP sessions reach it: the
// web caller has no search.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Variant.h"
#include "platform/db/Connection.h"
#include "platform/rpc/Module.h"

inline constexpr const char* kMsgConsultaRecusada =
    "Consulta recusada: somente uma instrução SELECT é permitida.";
inline constexpr const char* kMsgBuscaWeb = "Busca indisponível para chamadas pela web.";
inline constexpr const char* kMsgBuscaSemConta =
    "Busca indisponível: a conta de banco da busca (UsuarioBusca) não está configurada.";
inline constexpr const char* kMsgEsquemaDoSistema =
    "Consulta recusada: os esquemas do sistema (information_schema, performance_schema, mysql, sys) não são "
    "consultados pela busca.";
// The longest search text read; a longer one is refused unread.
inline constexpr size_t kTamanhoMaximoBusca = 65536;

// Raises kMsgConsultaRecusada unless the text is one SELECT statement (an optional final
// ";"), with no INTO (files, variables), no locking clause (FOR UPDATE, FOR SHARE, LOCK IN
// SHARE MODE), no PROCEDURE clause and no executable comment; a name of one of the server's
// own schemas (information_schema, performance_schema, mysql, sys; any letter case, quoted
// or not) raises kMsgEsquemaDoSistema; a call of a function outside
// the allow-list raises "Consulta recusada: a função NOME não é permitida." (a name before
// "(", qualified and quoted names included, is a call unless it is a word of the grammar). Strings, quoted names and comments are
// read as the server reads them ("--" then a control byte, a space or DEL opens a
// comment); a backslash inside a string is refused, since the server's escape mode would
// decide where that string ends.
void VerificarConsultaBusca(std::string_view sql);

class TSMBusca : public platform::rpc::ServerModule {
public:
    using Variant = platform::Variant;

    TSMBusca();
    ~TSMBusca() override;

    // DSServerModuleCreate: adds DSPBusca. DSServerModuleDestroy: forgets the statement.
    void OnCreate() override;
    void OnDestroy() override;

    static void Publish(platform::rpc::MethodTable<TSMBusca>& t);

    // Packet with at most one row (Usuario, DataOperacao, HoraOperacao, Operacao): the
    // newest change of the person of that CPF, or of its physical-person row.
    Variant ConsultarHistoricoPessoa(const std::string& CPF_CNPJ);

    // The rows of a search statement as DSPBusca answers them (checked and limited).
    Variant Buscar(const std::string& sql);

private:
    std::string FSQL;  // the last statement the client sent (QBusca's statement)
    // The search account's connection, opened at the first search.
    std::unique_ptr<platform::Connection> FConexao;
};
