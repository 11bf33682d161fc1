// uSerieBPeTerminal: see uSerieBPeTerminal.h.
#include "host/uSerieBPeTerminal.h"

#include "host/uPermissaoUsuario.h"
#include "host/uPrincipal.h"
#include "host/uSMPrincipal.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/Query.h"
#include "platform/rpc/Module.h"

namespace serie_bpe {

namespace {

// What the series table's MAC column holds.
constexpr size_t kTamanhoMaximoMAC = 40;
// The last series a company has: three digits.
constexpr int kUltimaSerieBPe = 999;
constexpr const char* kMsgMACDeOutroTerminal = "Série BP-e: o endereço MAC informado pertence a outro terminal.";

// The sealed "Ativo" row the back office writes when it approves a terminal, read as the
// login's authorisation check reads it; a seal that does not match approves nothing.
bool AprovadoPelaRetaguarda(platform::Connection& c, int32_t terminal) {
    const TSMPrincipal::TSituacaoSelada s = TSMPrincipal::SituacaoSelada(c, terminal);
    return s.Existe && s.Situacao == "Ativo" && s.SeloConfere;
}

bool Aprovado(platform::Connection& c, const platform::rpc::Principal& p) {
    return UsuarioPossuiPermissao(p.Usuario_Id, kObjAdministrarUsuarios) || AprovadoPelaRetaguarda(c, p.Terminal_Id);
}

platform::rpc::Principal PrincipalDoTerminal() {
    const auto principal = PrincipalAtual();
    if (!principal) throw platform::Exception(kMsgSessaoNaoAutenticada);
    if (principal->Terminal_Id == 0)
        throw platform::Exception(
            "Série BP-e: a sessão não pertence a um terminal; entre no sistema pelo login do terminal.");
    return *principal;
}

}  // namespace

void ValidarMAC(const std::string& mac) {
    if (platform::Trim(mac).empty()) throw platform::Exception("Série BP-e: endereço MAC do terminal não informado.");
    if (mac.size() > kTamanhoMaximoMAC)
        throw platform::Exception("Série BP-e: endereço MAC do terminal com mais de " +
                                  std::to_string(kTamanhoMaximoMAC) + " caracteres.");
}

bool SessaoDeTerminal() { return SessaoVinculadaAoPrincipal(); }

void ReivindicarMAC(platform::Connection& c, const std::string& mac) {
    platform::escritas::Verificado(platform::rpc::rule::Owner);
    if (!SessaoVinculadaAoPrincipal()) return;
    const platform::rpc::Principal principal = PrincipalDoTerminal();
    platform::Query q(&c);
    q.SetSQL("SELECT MAC FROM SeccionamentoPdv WHERE Id = :Id FOR UPDATE");
    q.ParamByName("Id").SetAsInteger(principal.Terminal_Id);
    q.Open();
    if (q.IsEmpty()) throw platform::Exception("Série BP-e: o terminal da sessão não está cadastrado.");
    const std::string registrado = q.FieldByName("MAC").IsNull() ? std::string() : q.FieldByName("MAC").AsString();
    q.Close();
    if (!registrado.empty()) {
        // The column's collation folds letter case, as the series look-ups do.
        if (!platform::SameText(registrado, mac))
            throw platform::Exception(
                "Série BP-e: o endereço MAC informado não é o do terminal da sessão. A troca do endereço de um "
                "terminal é feita pela retaguarda.");
        return;
    }
    // Plain reads: the terminal row's lock, taken first, orders this terminal's calls, and
    // the unique key of the column settles two terminals claiming one address at once.
    q.SetSQL("SELECT Id FROM SeccionamentoPdv WHERE MAC = :MAC AND Id <> :Id LIMIT 1");
    q.ParamByName("MAC").SetAsString(mac);
    q.ParamByName("Id").SetAsInteger(principal.Terminal_Id);
    q.Open();
    const bool deOutro = !q.IsEmpty();
    q.Close();
    if (deOutro) throw platform::Exception(kMsgMACDeOutroTerminal);
    q.SetSQL("SELECT 1 FROM BpeControleSerie WHERE MAC = :MAC LIMIT 1");
    q.ParamByName("MAC").SetAsString(mac);
    q.Open();
    const bool temSeries = !q.IsEmpty();
    q.Close();
    if (temSeries && !Aprovado(c, principal))
        throw platform::Exception(
            "Série BP-e: o endereço MAC informado já tem séries de outro terminal; somente um terminal aprovado "
            "pela retaguarda, ou um administrador, assume esse endereço.");
    q.SetSQL("UPDATE SeccionamentoPdv SET MAC = :MAC WHERE Id = :Id");
    q.ParamByName("MAC").SetAsString(mac);
    q.ParamByName("Id").SetAsInteger(principal.Terminal_Id);
    try {
        q.ExecSQL();
    } catch (const std::exception& e) {
        if (platform::IsDuplicateKey(e)) throw platform::Exception(kMsgMACDeOutroTerminal);
        throw;
    }
}

bool TerminalAprovado(platform::Connection& c) {
    if (!SessaoVinculadaAoPrincipal()) return true;
    return Aprovado(c, PrincipalDoTerminal());
}

Emissora EmissoraDoCNPJ(platform::Connection& c, const std::string& cnpj) {
    platform::Query q(&c);
    q.SetSQL(
        "SELECT cc.Id, pe.Codigo FROM CnpjCentralizador cc "
        "JOIN PessoaEmpresa pe ON pe.Id = cc.PessoaEmpresa_Id "
        "JOIN PessoaJuridica pj ON pj.Id = cc.PessoaJuridica_Id "
        "WHERE REPLACE(REPLACE(REPLACE(pj.CNPJ, '.', ''), '/', ''), '-', '') = :CNPJ ORDER BY cc.Id LIMIT 1");
    q.ParamByName("CNPJ").SetAsString(cnpj);
    q.Open();
    Emissora e;
    if (q.IsEmpty()) return e;
    e.Id = q.Fields(0).AsInteger();
    e.Empresa = q.Fields(1).IsNull() ? std::string() : q.Fields(1).AsString();
    return e;
}

std::string TomarSerie(platform::Connection& c, const std::string& mac, const std::string& cnpj,
                       const std::string& empresa) {
    platform::Query q(&c);
    q.SetSQL("SELECT Serie FROM BpeControleSerie WHERE MAC = :MAC AND CNPJ = :CNPJ ORDER BY Id LIMIT 1");
    q.ParamByName("MAC").SetAsString(mac);
    q.ParamByName("CNPJ").SetAsString(cnpj);
    q.Open();
    if (!q.IsEmpty()) return q.FieldByName("Serie").IsNull() ? std::string() : q.FieldByName("Serie").AsString();
    q.Close();
    // One company's series are taken one at a time: under the lock of the company's first
    // issuing row, a record lock every taker of its series asks for before anything else
    // of the company's.
    const int32_t emissora = EmissoraDoCNPJ(c, cnpj).Id;
    if (emissora != 0) {
        q.SetSQL("SELECT Id FROM CnpjCentralizador WHERE Id = :Id FOR UPDATE");
        q.ParamByName("Id").SetAsInteger(emissora);
        q.Open();
        q.Close();
    }
    // A locking read: it sees what the taker before us committed, which this transaction's
    // snapshot may predate. The number is written, not left to the table's trigger.
    q.SetSQL(
        "SELECT COALESCE(MAX(CAST(Serie AS UNSIGNED)), 0) FROM BpeControleSerie "
        "WHERE CNPJ = :CNPJ AND TipoAmbiente = '2' FOR UPDATE");
    q.ParamByName("CNPJ").SetAsString(cnpj);
    q.Open();
    const int ultima = q.Fields(0).AsInteger();
    q.Close();
    if (ultima >= kUltimaSerieBPe)
        throw platform::Exception("Série BP-e: as " + std::to_string(kUltimaSerieBPe) + " séries da empresa " +
                                  empresa + " (CNPJ " + cnpj +
                                  ") já estão em uso; libere séries de terminais desativados pela retaguarda.");
    std::string serie = std::to_string(ultima + 1);
    serie.insert(0, 3 - serie.size(), '0');
    q.SetSQL("INSERT INTO BpeControleSerie (CNPJ, MAC, TipoAmbiente, Serie) VALUES (:CNPJ, :MAC, '2', :Serie)");
    q.ParamByName("CNPJ").SetAsString(cnpj);
    q.ParamByName("MAC").SetAsString(mac);
    q.ParamByName("Serie").SetAsString(serie);
    q.ExecSQL();
    return serie;
}

}  // namespace serie_bpe
