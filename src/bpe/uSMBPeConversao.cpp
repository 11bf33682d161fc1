// uSMBPeConversao: the conversion of a voucher into a BP-e ticket and its issue
// (BPe_GerarEmissaoFisco). See uSMBPe.h.
#include "bpe/uSMBPe.h"

#include <optional>

#include "base/KaUtils.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "bpe/uBPeDocumentoConversao.h"
#include "bpe/uBPeDocumentoVenda.h"
#include "bpe/uBPeLogEmissao.h"
#include "bpe/uSMBPeAcesso.h"
#include "host/uDonoVenda.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/NamedLock.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "sales/recording/uVendasOperador.h"
#include "sales/printing/uServicoImpressao.h"
#include "sales/recording/uConsultasVenda.h"
#include "host/uDadosReferencia.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

namespace {

using bpe_modulo::Gravacao;
using bpe_modulo::TextoOuVazio;

// Line break of the history text built by HistoricoConversao.
const char* const kConversaoCRLF = "\r\n";
// How long a second session waits for the conversion another session runs on the same
// voucher before it gives up.
constexpr int kEsperaConversaoSegundos = 120;

// A failure whose text reaches the caller without the usual prefix.
struct TConversaoFalhaSemPrefixo : platform::Exception {
    using platform::Exception::Exception;
};

std::string ConversaoErroDe(const std::exception& e) { return e.what(); }

// Runs `f`; a failure other than a lock conflict becomes `texto` + its message.
template <typename F>
auto ConversaoPasso(const std::string& texto, F&& f) {
    // Works for steps that return a value and for those that return nothing, since returning a
    // void call is allowed in a template. The prefix tells the user which step failed, so each
    // step passes its own.
    try {
        return f();
    } catch (const std::exception& e) {
        // A lock conflict goes on as the same exception object. Wrapped in a new
        // platform::Exception it would lose what IsLockConflict looks at, and the levels above,
        // where the conversion runs under RetryTransaction, could no longer recognise it.
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception(texto + ConversaoErroDe(e));
    }
}

// Runs on the session's write connection, so a statement issued inside the conversion's
// transaction belongs to it and is committed or undone with the other steps. Parameters are bound
// by name, so their order in the list is free.
void ConversaoExecutar(const std::string& sql, std::initializer_list<std::pair<const char*, platform::Variant>> params) {
    platform::Query q(Gravacao());
    q.SetSQL(sql);
    for (const auto& [nome, valor] : params) q.ParamByName(nome).SetValue(valor);
    q.ExecSQL();
}

// Right-aligns to n characters, the stored form of model and series: ("BPE", 10) gives seven
// spaces and "BPE". A longer text is cut and keeps its first n characters, so (“123456”, 5) gives
// "12345". It counts bytes, which is enough for plain codes.
std::string ConversaoDireita(const std::string& s, size_t n) {
    if (s.size() >= n) return s.substr(0, n);
    return std::string(n - s.size(), ' ') + s;
}

}  // namespace

// Converts in one transaction, commits, and only then issues. Failures do not leave as exceptions:
// they are logged and returned as false with the text in sMsgRetorno. Callers must go by the
// return value, because iBPe_Id may already name the new ticket when the issue fails afterwards.
bool TSMBPe::BPe_GerarEmissaoFisco(int32_t iVoucher_Id, int32_t& iBPe_Id, const TSessao& Sessao,
                                   std::string& sMsgRetorno) {
    sMsgRetorno.clear();
    iBPe_Id = 0;
    TLogConversaoBPe log(Sessao.Usuario_Login);
    try {
        // This check comes first, since an Id of 0 names no ticket to verify or lock. Its
        // exception type lets the text arrive as written, without the "Problemas ao gerar emissão"
        // prefix.
        if (iVoucher_Id == 0) throw TConversaoFalhaSemPrefixo("Problemas ao gerar emissão ao fisco Voucher Id = 0");
        // Session and ticket are checked before the named lock is requested, so a session without
        // right to the voucher neither waits for it nor holds it against others.
        VerificarPrincipalSessao(Sessao);
        VerificarPassagemDoPrincipal(*Gravacao(), iVoucher_Id);
        log.Linha("");
        log.Linha("Inicializando emissão de BP-e ao fisco");
        log.Linha("Ident: " + std::to_string(iVoucher_Id));

        // Held across the conversion's commit and the issue that follows: a second session
        // converting the same voucher waits, then finds the finished work.
        platform::NamedLock trava(*Gravacao(), "velumar_bpe_voucher_" + std::to_string(iVoucher_Id),
                                  kEsperaConversaoSegundos,
                                  "Outra sessão está convertendo este voucher; tente novamente.");
        // Declared outside the transaction because AvisoAgencia is read from it after the commit.
        TEntradaConversaoBPe entrada;
        entrada.Sessao = &Sessao;
        // Steps up to the filling run in one transaction; true when an issued BP-e exists.
        bool pronto = false;
        try {
            platform::RetryTransaction(*Gravacao(), "Conversão de voucher em BP-e", [&](platform::Connection&) {
                // The body may run more than once, so each attempt starts from an empty entrada.
                // Otherwise substitution data set by an attempt that was undone could remain and
                // go into the next one's document.
                entrada = TEntradaConversaoBPe{};
                entrada.Sessao = &Sessao;
                pronto = ConverterVoucher(iVoucher_Id, iBPe_Id, Sessao, entrada, log);
            });
        } catch (const TConversaoFalhaSemPrefixo&) {
            // Caught separately so that the general handler below does not log it with the prefix;
            // the outer handler then returns its plain text.
            throw;
        } catch (const std::exception& e) {
            if (platform::IsLockConflict(e)) throw;
            log.Linha("Exception");
            log.Linha("Problemas ao gerar emissão: " + ConversaoErroDe(e));
            throw;
        }
        log.Passo("Commit");
        // The issue runs outside the transaction, so no row locks are held while it lasts. If it
        // fails, the committed ticket and its link remain; the next call finds a link without an
        // issued BP-e, removes that conversion and starts again. With pronto true there is nothing
        // left to issue.
        if (!pronto) EmitirConversao(iVoucher_Id, iBPe_Id, Sessao, log);
        // On success the message may still be filled: it then carries a notice for the agency, not
        // an error.
        sMsgRetorno = entrada.AvisoAgencia;
        log.Linha("Processo finalizado " + log.TempoTotal());
        log.Linha("");
        return true;
    } catch (const TConversaoFalhaSemPrefixo& e) {
        // Both handlers only fill the message; the lines after them write it to the log and return
        // false. A lock conflict that got past the retries also ends here, with the prefix.
        sMsgRetorno = e.what();
    } catch (const std::exception& e) {
        sMsgRetorno = "Problemas ao gerar emissão: " + ConversaoErroDe(e);
    }
    log.Linha("Exception");
    log.Linha(sMsgRetorno);
    return false;
}

// Returns true when an issued BP-e already exists, with iBPe_Id naming its ticket, and false when
// KaBPE has been filled and EmitirConversao must follow. The order matters: look for finished
// work, remove failed attempts, read the voucher, create the ticket, fill the document. It must
// run inside the caller's transaction, as its steps are only valid together.
bool TSMBPe::ConverterVoucher(int32_t iVoucher_Id, int32_t& iBPe_Id, const TSessao& Sessao,
                              TEntradaConversaoBPe& entrada, TLogConversaoBPe& log) {
    const std::string voucher = std::to_string(iVoucher_Id);
    // Whether the ticket `alvo` names has an issued BP-e.
    auto Emitido = [](const std::string& alvo) {
        // alvo goes into the SQL text as it stands, so it must be a parameter marker or a column
        // name, as in the two uses below, never user data. A key alone does not count: with
        // ChaveAcesso filled but Protocolo and DataHoraContingencia both NULL the ticket is still
        // not issued.
        return "EXISTS (SELECT 1 FROM VendaItemBPe b WHERE b.MSGPA50_Id = " + alvo +
               " AND b.ChaveAcesso IS NOT NULL AND (b.Protocolo IS NOT NULL OR b.DataHoraContingencia IS NOT NULL))";
    };
    // Converted once: an issued BP-e, or a link to one, answers without a second conversion.
    platform::escritas::Verificado(platform::rpc::rule::State);
    const bool emitido = ConversaoPasso("Problemas ao consultar BP-e emitido: ", [&] {
        platform::Query q(Gravacao());
        q.SetSQL("SELECT " + Emitido(":Id") + " AS Emitido");
        q.ParamByName("Id").SetAsInteger(iVoucher_Id);
        q.Open();
        return q.Fields(0).AsInteger() == 1;
    });
    if (emitido) {
        log.Linha("Ja existe um BP-e emitido: " + voucher);
        // The BP-e belongs to the voucher's own ticket here, so the Id that comes back is the one
        // that went in.
        iBPe_Id = iVoucher_Id;
        return true;
    }
    log.Passo("Verificar se existe vínculo de emissão com BP-e");

    // One link from the voucher to a converted ticket: the link's Id, the ticket's Id, whether
    // that ticket still exists and whether it has an issued BP-e.
    struct TVinculo {
        int32_t Id, Vinculada;
        bool Existe, BPe;
    };
    // The links are read into memory and the query is closed before the loop below, which deletes
    // rows from the same tables.
    std::vector<TVinculo> vinculos;
    {
        platform::Query q(Gravacao());
        // Type 10 is the link CopiarVoucher writes, from the voucher (principal) to its BP-e
        // ticket (vinculada). The two extra columns are worked out per link, so the loop needs no
        // further queries to decide.
        q.SetSQL("SELECT v.Id, v.Passagem_Id_Vinculada, v.Passagem_Id_Principal, "
                 "(SELECT COUNT(*) FROM DaROD.MSGPA50 p WHERE p.Id = v.Passagem_Id_Vinculada) AS ExistePassagem, " +
                 Emitido("v.Passagem_Id_Vinculada") +
                 " AS ExisteBPe FROM PassagemVinculo v WHERE v.Passagem_Id_Principal = :Id AND v.Tipo = 10 "
                 "ORDER BY v.Id");
        q.ParamByName("Id").SetAsInteger(iVoucher_Id);
        q.Open();
        for (; !q.Eof(); q.Next())
            vinculos.push_back({q.FieldByName("Id").AsInteger(), q.FieldByName("Passagem_Id_Vinculada").AsInteger(),
                                q.FieldByName("ExistePassagem").AsInteger() > 0,
                                q.FieldByName("ExisteBPe").AsInteger() == 1});
    }
    int32_t vinculada = 0;
    // A link whose ticket is gone is passed over, an issued one is remembered, and one that was
    // never issued is removed. The loop does not stop at the issued one, so later failed attempts
    // are cleaned too. With links to 501 (not issued) and 502 (issued), 501 is removed and 502 is
    // the answer.
    for (const TVinculo& v : vinculos) {
        if (!v.Existe) continue;
        if (v.BPe) {
            vinculada = v.Vinculada;
            log.Linha("Existe vinculo: " + voucher);
            continue;
        }
        log.Linha("Excluindo vinculo com passagem BP-e inválido");
        RemoverConversao(v.Id, v.Vinculada, iVoucher_Id, log);
    }
    if (vinculada != 0) {
        log.Linha("Ja existe uma vinculo de passagem do voucher e BP-e: " + std::to_string(vinculada));
        iBPe_Id = vinculada;
        return true;
    }
    log.Passo("Verificar se existe vínculo de emissão com BP-e");

    platform::Query v(Gravacao());
    // This must come after the removals above, since they put the voucher back to "N", which is
    // tested next. VendaItemBPe is an inner join: a ticket without an item is reported as not
    // found. The LEFT joins follow a type 3 link to the ticket this one replaces and bring its key
    // and protocol if there are any.
    v.SetSQL(
        "SELECT i.Venda_Id, Passagem.Empresa, Passagem.Codigo, Passagem.Modelo, Passagem.Serie, Passagem.Bilhete, "
        "Passagem.SitBilh, Passagem.CodLin, Passagem.Linha, Passagem.TipoBilh, Passagem.CodOrig, Passagem.CodDes, "
        "CAST(si.ChaveAcesso AS CHAR(44)) AS ChaveAcessoSubstituida, si.Protocolo AS ProtocoloSubstituida, "
        "s.Empresa AS EmpresaSubstituida, CAST(l.Tipo AS UNSIGNED) AS TipoSubstituicao, "
        "s.Id AS Passagem_Id_Substituida, s.Viagem AS DataViagemSubstituida, s.HorPart AS HoraViagemSubstituida "
        "FROM DaROD.MSGPA50 Passagem JOIN VendaItemBPe i ON i.MSGPA50_Id = Passagem.Id "
        "LEFT JOIN PassagemVinculo l ON l.Passagem_Id_Vinculada = Passagem.Id AND l.Tipo = 3 "
        "LEFT JOIN DaROD.MSGPA50 s ON s.Id = l.Passagem_Id_Principal "
        "LEFT JOIN VendaItemBPe si ON si.MSGPA50_Id = s.Id "
        "WHERE Passagem.Id = :Id LIMIT 1");
    v.ParamByName("Id").SetAsInteger(iVoucher_Id);
    v.Open();
    if (v.IsEmpty()) throw platform::Exception("Passagem não encontrada Ident: " + voucher);
    // Reads one column of the voucher's row as text, "" for NULL. It refers to the open query v,
    // so v must outlive it; CopiarVoucher receives it and sees the voucher as it was before that
    // method's updates.
    auto V = [&](const char* c) { return TextoOuVazio(v.FieldByName(c)); };
    if (V("SitBilh") != "N") throw platform::Exception("A Passagem informada deve estar com situação \"N\".");
    const int32_t venda = v.FieldByName("Venda_Id").AsInteger();
    std::string empresa = V("Empresa");
    // A voucher may have no company of its own; the one registered for its line's owner is used
    // then, or "" if there is none. This comes before the substitution test, which compares
    // companies.
    if (platform::Trim(empresa).empty()) {
        platform::Query q(Gravacao());
        q.SetSQL("SELECT PessoaEmpresa.Codigo FROM Linha JOIN Pessoa ON Pessoa.Id = Linha.Pessoa_Id "
                 "JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Pessoa.Id WHERE Linha.Codigo = :Linha LIMIT 1");
        q.ParamByName("Linha").SetAsString(V("CodLin"));
        q.Open();
        empresa = q.IsEmpty() ? std::string() : TextoOuVazio(q.Fields(0));
    }
    const std::string chaveSub = V("ChaveAcessoSubstituida");
    const std::string protocoloSub = V("ProtocoloSubstituida");
    const int32_t tipoSub = v.FieldByName("TipoSubstituicao").IsNull() ? 0 : v.FieldByName("TipoSubstituicao").AsInteger();
    // The document is marked as a substitution only when the replaced ticket has a complete BP-e:
    // a 44-character key and a 15-character protocol, from the same company and with a valid type.
    // If one of these fails, for instance a ticket replaced across companies, the BP-e is issued
    // as an ordinary one and no error is raised.
    if (chaveSub.size() == 44 && protocoloSub.size() == 15 && V("EmpresaSubstituida") == empresa && tipoSub > 0) {
        entrada.eSubstituicao = true;
        entrada.TipoSubstituicao = tipoSub;
        entrada.ChaveSubstituida = chaveSub;
        entrada.ProtocoloSubstituido = protocoloSub;
    }
    log.Passo("Carregar dados do voucher");

    const std::string tipoBilh = platform::Trim(V("TipoBilh"));
    // A type outside the list is only noted: the conversion goes on in the same transaction.
    if (platform::UpperCase(ParametroGlobal().AsString("ListaTipoBilheteBPe")).find(platform::UpperCase(tipoBilh)) == std::string::npos)
        log.Linha("Tipo do bilhete não esta na lista de emissão BP-e: " + tipoBilh);

    // A ticket of model VOUCHER needs a new BP-e ticket beside it. Any other model is issued on
    // the ticket itself, and nothing is copied.
    if (EqualsIgnoreCase(platform::Trim(V("Modelo")), "VOUCHER")) {
        iBPe_Id = CriarPassagemBPe(iVoucher_Id, Sessao, empresa, tipoBilh, V("CodOrig"), log);
        // CriarPassagemBPe may return a ticket that already exists. Were it the voucher itself,
        // copying would duplicate its discounts and link it to itself, hence the comparison.
        if (iBPe_Id != iVoucher_Id) CopiarVoucher(iVoucher_Id, iBPe_Id, venda, Sessao, empresa, V, log);
    } else {
        // Only series of more than three characters are reset; with "001" the item is left as it
        // is.
        if (platform::Trim(V("Serie")).size() > 3)
            ConversaoPasso("Problemas ao atualizar venda item bp-e processado: ", [&] {
                // Joined so that only the one row is read and locked (see AplicarResiduoPagamento).
                ConversaoExecutar("UPDATE VendaItemBPe AS T JOIN (SELECT MIN(Id) AS Id FROM VendaItemBPe "
                         "WHERE MSGPA50_Id = :Id) AS x ON x.Id = T.Id SET T.Processado = NULL "
                         "WHERE T.Processado IS NOT NULL",
                         {{"Id", platform::Variant(int64_t(iVoucher_Id))}});
            });
        iBPe_Id = iVoucher_Id;
    }

    // From here on the data refer to the ticket to be issued, which is the voucher only when no
    // new one was made. The sale is the voucher's in both cases.
    entrada.Passagem_Id = iBPe_Id;
    entrada.Venda_Id = venda;
    // Fills the KaBPE member, which EmitirConversao sends after the commit. It reads the new
    // ticket from inside the transaction, so it must follow the copying, and it runs again with
    // each retry.
    PreencherDocumentoBPeConversao(*this, entrada, KaBPE, log);
    log.Passo("Carregar dados para componente KaBPe");
    return false;
}

// Undoes what CriarPassagemBPe and CopiarVoucher wrote for a ticket that was never issued, then
// makes the voucher valid again. A table added to the copying needs its DELETE here too.
void TSMBPe::RemoverConversao(int32_t vinculo, int32_t passagem, int32_t principal, TLogConversaoBPe& log) {
    const platform::Variant id{int64_t(passagem)};
    log.Linha("Excluindo passagem vinculo: " + std::to_string(vinculo));
    // The link goes first, while the tickets on both its ends still exist.
    ConversaoPasso("Problemas ao excluir vínculo da passagem: " + std::to_string(vinculo) + " ", [&] {
        ConversaoExecutar("DELETE FROM PassagemVinculo WHERE Id = :Id", {{"Id", platform::Variant(int64_t(vinculo))}});
    });
    // What the failed conversion copied for its ticket goes with it: a retry would
    // otherwise leave one more orphan each time.
    ConversaoPasso("Problemas ao excluir passagem vinculada: " + std::to_string(passagem) + " ", [&] {
        // The copied discounts carry no ticket Id, only its printed identification, so they are
        // found through the ticket's row; that row must be deleted last. Model and series are
        // trimmed because CopiarVoucher stores them so. The LEFT JOIN lets an item be deleted even
        // if its Desconto is already gone.
        ConversaoExecutar("DELETE d, di FROM DaROD.MSGPA50 p JOIN DaROD.DescontoItem di ON di.Empresa = p.Codigo AND "
                 "di.Modelo = TRIM(p.Modelo) AND di.Serie = TRIM(p.Serie) AND di.Bilhete = p.Bilhete "
                 "LEFT JOIN DaROD.Desconto d ON d.Id = di.Desconto_Id WHERE p.Id = :Id",
                 {{"Id", id}});
        ConversaoExecutar("DELETE FROM VendaItemBPe WHERE MSGPA50_Id = :Id", {{"Id", id}});
        ConversaoExecutar("DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = :Id", {{"Id", id}});
        ConversaoExecutar("DELETE FROM VRK.PassagemLinhaPrefixo WHERE Passagem_Id = :Id", {{"Id", id}});
        log.Linha("Excluindo passagem 50: " + std::to_string(passagem));
        ConversaoExecutar("DELETE FROM DaROD.MSGPA50 WHERE Id = :Id", {{"Id", id}});
    });
    log.Linha("Atualizando situação do bilehete da passagem principal para \"N\": " + std::to_string(principal));
    ConversaoPasso("Problemas ao atualizar passagem principal: " + std::to_string(principal) + " ", [&] {
        // Under the seat guard: while the voucher stood aside its seat may have been sold.
        vendasoperador::ReativarPassagem(Gravacao(), principal, passagem);
    });
}

// Creates the BP-e ticket as a copy of the voucher under a new series and number, or finds the one
// that already has them, and returns its Id. It writes only the MSGPA50 row; discounts,
// complement, item and link are left to CopiarVoucher.
int32_t TSMBPe::CriarPassagemBPe(int32_t iVoucher_Id, const TSessao& Sessao, const std::string& empresa,
                                 const std::string& tipoBilh, const std::string& codOrig, TLogConversaoBPe& log) {
    std::string uf;
    {
        platform::Query q(Gravacao());
        q.SetSQL("SELECT UF.Sigla FROM Seccionamento JOIN Localidade ON Localidade.Id = Seccionamento.Localidade_Id "
                 "JOIN UF ON UF.Id = Localidade.UF_Id WHERE Seccionamento.Codigo = :Codigo LIMIT 1");
        q.ParamByName("Codigo").SetAsString(codOrig);
        q.Open();
        // The series is calculated per state, so the conversion stops when the origin section has
        // no state registered.
        if (q.IsEmpty()) throw platform::Exception("UF não cadastrada ou indisponivel: " + codOrig);
        uf = TextoOuVazio(q.Fields(0));
    }
    std::unique_ptr<TBPe_Bilhete> serie;
    try {
        serie = dadosreferencia::BPe_CalcularSerieBilheteUF(*VelumarServidor->ConexaoMysqlGravacao(), Sessao.Seccionamento_Codigo, empresa, "BPE", uf);
    } catch (const std::exception& e) {
        // Same treatment as in ConversaoPasso: a lock conflict goes up unchanged and other
        // failures get the step's text.
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception("Problemas ao cálcular Série bilhete UF: " + ConversaoErroDe(e));
    }
    // The number is converted to an integer so that it can be padded again to ten digits below,
    // whatever padding it came with: "45" and "000045" both end as "0000000045".
    const int32_t numero = platform::StrToInt(platform::Trim(serie->Bilhete));
    log.Passo("Carregar dados e gerar série BP-e");

    // Codigo and Empresa can differ: if the series found is itself a voucher series, Codigo takes
    // the voucher code of the session's section, while the Empresa column still receives
    // serie->Codigo.
    const std::string codigo =
        serie->Modelo == "VOUCHER" ? dadosreferencia::Empresa_CodigoVoucher(*Servidor().ConexaoMysqlGravacao(), Sessao.Seccionamento_Codigo) : serie->Codigo;
    const std::string modelo = ConversaoDireita(serie->Modelo, 10);
    const std::string serieTexto = ConversaoDireita(serie->Serie, 5);
    const std::string bilhete = PadZerosInt(numero, 10);
    // Types "12" and "03" are issued as "01"; others keep the voucher's type. Only the new ticket
    // changes, the voucher keeps its own type.
    const std::string tipo = IsOneOfIgnoreCase(tipoBilh, {"12", "03"}) ? "01" : tipoBilh;
    platform::TDateTime local;
    {
        platform::Query q(Gravacao());
        // Sale date and time are those of the session's section, which may lie in another time
        // zone than the server. If the function gives NULL, the database's own time is used. Date
        // and time are then split for the Venda and Hora columns.
        q.SetSQL("SELECT Func_HoraLocalSecc(:Id, CURRENT_TIMESTAMP)");
        q.ParamByName("Id").SetAsInteger(Sessao.Seccionamento_Id);
        q.Open();
        local = q.Fields(0).IsNull() ? DataHoraBanco() : q.Fields(0).AsDateTime();
    }
    const platform::Variant venda(platform::DateOf(local));
    const platform::Variant hora(platform::TimeOf(local));
    int32_t id = 0;
    {
        platform::Query q(Gravacao());
        // Looks for a ticket that already has this identification, date, agency and operator, and
        // reuses it instead of inserting a second one with the same number.
        q.SetSQL("SELECT Id FROM DaROD.MSGPA50 WHERE Codigo = :Codigo AND Empresa = :Empresa AND Modelo = :Modelo AND "
                 "Serie = :Serie AND Bilhete = :Bilhete AND TipoBilh = :Tipo AND Venda = :Venda AND "
                 "CodAgExt = :Agencia AND Operador = :Operador LIMIT 1");
        q.ParamByName("Codigo").SetAsString(codigo);
        q.ParamByName("Empresa").SetAsString(serie->Codigo);
        q.ParamByName("Modelo").SetAsString(modelo);
        q.ParamByName("Serie").SetAsString(serieTexto);
        q.ParamByName("Bilhete").SetAsString(bilhete);
        q.ParamByName("Tipo").SetAsString(tipo);
        q.ParamByName("Venda").SetValue(venda);
        q.ParamByName("Agencia").SetAsString(Sessao.Seccionamento_Codigo);
        q.ParamByName("Operador").SetAsString(Sessao.Funcionario_Codigo);
        q.Open();
        if (!q.IsEmpty()) id = q.Fields(0).AsInteger();
    }
    if (id == 0) {
        ConversaoPasso("Problemas ao gerar passagem BP-e: ", [&] {
            platform::Query q(Gravacao());
            // The two column lists are matched by position, so a column added to one must be added
            // at the same place in the other. Eight values are new: Codigo, Empresa, Modelo,
            // Serie, Bilhete, Venda, TipoBilh and Hora. SitBilh is copied as well, which gives the
            // new ticket "N" because the voucher is set to "E" only later, in CopiarVoucher.
            q.SetSQL(
                "INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, Venda, TipoBilh, Hora, Saida, "
                "Viagem, CodLin, Linha, Sentido, HorInic, HorPart, Categ, Poltrona, CodOrig, CodDes, CodEmb, Desemb, "
                "Tarifa, Seguro, TaxaEmb, Balsa, Pedagio, ExcBag, CodAgExt, Agencia, SitBilh, Tipo, TipLin, NomePass, "
                "NumDoc, OrgExp, NumAlp, Desconto, Class, TipoSI, OpDigit, DataDigit, CodOAg, AutDesc, NumRmd, "
                "SerieRmd, ModRmd, Fone, NumReq, OExpReq, CidOri, Acres, TipVenda, OperConf, OperResv, Operador, "
                "CatViag, MotViag) "
                "SELECT :Codigo, :Empresa, :Modelo, :Serie, :Bilhete, :Venda, :Tipo, :Hora, Saida, Viagem, CodLin, "
                "Linha, Sentido, HorInic, HorPart, Categ, Poltrona, CodOrig, CodDes, CodEmb, Desemb, Tarifa, Seguro, "
                "TaxaEmb, Balsa, Pedagio, ExcBag, CodAgExt, Agencia, SitBilh, Tipo, TipLin, NomePass, NumDoc, OrgExp, "
                "NumAlp, Desconto, Class, TipoSI, OpDigit, DataDigit, CodOAg, AutDesc, NumRmd, SerieRmd, ModRmd, "
                "Fone, NumReq, OExpReq, CidOri, Acres, TipVenda, OperConf, OperResv, Operador, CatViag, MotViag "
                "FROM DaROD.MSGPA50 Passagem WHERE Passagem.Id = :Id LIMIT 1");
            q.ParamByName("Codigo").SetAsString(codigo);
            q.ParamByName("Empresa").SetAsString(serie->Codigo);
            q.ParamByName("Modelo").SetAsString(modelo);
            q.ParamByName("Serie").SetAsString(serieTexto);
            q.ParamByName("Bilhete").SetAsString(bilhete);
            q.ParamByName("Venda").SetValue(venda);
            q.ParamByName("Tipo").SetAsString(tipo);
            q.ParamByName("Hora").SetValue(hora);
            q.ParamByName("Id").SetAsInteger(iVoucher_Id);
            q.ExecSQL();
            // Must be read directly after the INSERT and on the same connection, as the next
            // insert there would replace it.
            id = int32_t(Gravacao()->LastInsertId());
        });
    }
    log.Passo("Gerar clone do MSGPA50");
    return id;
}

// Copies what hangs on the voucher to the ticket novo, then sets the voucher aside and links the
// two. V reads the voucher's columns as loaded by ConverterVoucher, and empresa is the company
// settled there, which may come from the line rather than from the ticket.
void TSMBPe::CopiarVoucher(int32_t iVoucher_Id, int32_t novo, int32_t venda, const TSessao& Sessao,
                           const std::string& empresa, const std::function<std::string(const char*)>& V,
                           TLogConversaoBPe& log) {
    const platform::Variant idVoucher{int64_t(iVoucher_Id)};
    const platform::Variant idNovo{int64_t(novo)};
    std::string codigo, modelo, serie, bilhete;
    {
        // The identification is read back from the stored ticket, which may be a reused one. Model
        // and series are trimmed because DescontoItem keeps them without padding, and the number
        // is filled to ten digits: "45" becomes "0000000045".
        platform::Query q(Gravacao());
        q.SetSQL("SELECT Codigo, Modelo, Serie, Bilhete FROM DaROD.MSGPA50 WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(novo);
        q.Open();
        codigo = TextoOuVazio(q.Fields(0));
        modelo = platform::Trim(TextoOuVazio(q.Fields(1)));
        serie = platform::Trim(TextoOuVazio(q.Fields(2)));
        bilhete = TextoOuVazio(q.Fields(3));
        if (bilhete.size() < 10) bilhete = std::string(10 - bilhete.size(), '0') + bilhete;
    }
    std::vector<std::pair<int32_t, int32_t>> itens;  // DescontoItem.Id, Desconto_Id
    {
        platform::Query q(Gravacao());
        q.SetSQL("SELECT Id, Desconto_Id FROM DaROD.DescontoItem WHERE Empresa = :Empresa AND Modelo = :Modelo AND "
                 "Serie = :Serie AND Bilhete = :Bilhete ORDER BY Id");
        q.ParamByName("Empresa").SetAsString(empresa);
        q.ParamByName("Modelo").SetAsString(platform::Trim(V("Modelo")));
        q.ParamByName("Serie").SetAsString(platform::Trim(V("Serie")));
        q.ParamByName("Bilhete").SetAsString(V("Bilhete"));
        q.Open();
        // All items are collected before the first insert, because the loop below adds rows to the
        // same table.
        for (; !q.Eof(); q.Next()) itens.emplace_back(q.Fields(0).AsInteger(), q.Fields(1).AsInteger());
    }
    // Each item gets its own copy of its Desconto, so two items that shared one on the voucher
    // have one each on the new ticket. Without discounts the loop does nothing.
    for (const auto& [item, desconto] : itens) {
        int32_t recibo = 0;
        ConversaoPasso("Problemas ao copiar desconto: ", [&] {
            // The copy is registered under the current session's employee and section instead of
            // those of the original; the other columns keep their values.
            ConversaoExecutar("INSERT INTO DaRod.Desconto (DataGravacao, HoraGravacao, DataImpressao, HoraImpressao, Nome, CPF, "
                     "Telefone, ReciboManual, UsuarioSat, Agencia) SELECT DataGravacao, HoraGravacao, DataImpressao, "
                     "HoraImpressao, Nome, CPF, Telefone, ReciboManual, :Usuario, :Agencia FROM DaRod.Desconto "
                     "WHERE Id = :Id",
                     {{"Usuario", platform::Variant(Sessao.Funcionario_Codigo)},
                      {"Agencia", platform::Variant(Sessao.Seccionamento_Codigo)},
                      {"Id", platform::Variant(int64_t(desconto))}});
            // Taken before the item is inserted, since that insert would change the connection's
            // last Id. It ties the copied item to its copied Desconto.
            recibo = int32_t(Gravacao()->LastInsertId());
        });
        ConversaoPasso("Problemas ao gerar desconto item: ", [&] {
            // DataCaixa is left NULL in the copy, so the new item does not inherit the cash date
            // of the voucher's item.
            ConversaoExecutar("INSERT INTO DaRod.DescontoItem (Desconto_Id, Tipo, ValorDesconto, Empresa, Modelo, Serie, "
                     "Bilhete, DataCaixa) SELECT :Recibo, Tipo, ValorDesconto, :Empresa, :Modelo, :Serie, :Bilhete, "
                     "NULL FROM DaRod.DescontoItem WHERE Id = :Id",
                     {{"Recibo", platform::Variant(int64_t(recibo))},
                      {"Empresa", platform::Variant(codigo)},
                      {"Modelo", platform::Variant(modelo)},
                      {"Serie", platform::Variant(serie)},
                      {"Bilhete", platform::Variant(bilhete)},
                      {"Id", platform::Variant(int64_t(item))}});
        });
    }
    log.Passo("Gerar clone do desconto");

    ConversaoPasso("Problemas ao gerar Complemento: ", [&] {
        // The NOT EXISTS keeps a ticket from getting a second complement: a reused ticket that
        // already has one keeps it as it is. A voucher without a complement inserts nothing and
        // raises no error.
        ConversaoExecutar("INSERT INTO DaROD.MSGPA50Complemento (MSGPA50_Id, Viagem_Id, TarifaTipo, TarifaReal, "
                 "TarifaPromocional, DescontoValor, DescontoBeneficio, DescontoPercentagem, DescontoMsgPassagem, "
                 "ValorTotalPago, ICMSValor, ICMSPercentagem, OutrosTributosValor, OutrosTributosPercentagem, "
                 "BPe_Protocolo, EmbarqueRealizado, Pessoa_Id, IDAmigo, IntermediacaoValor, IntermediacaoPercentagem, "
                 "TaxaServicoValor, TaxaServicoPercentagem, PassageiroDataNascimento) "
                 "SELECT :Novo, Viagem_Id, TarifaTipo, TarifaReal, TarifaPromocional, DescontoValor, DescontoBeneficio, "
                 "DescontoPercentagem, DescontoMsgPassagem, ValorTotalPago, ICMSValor, ICMSPercentagem, "
                 "OutrosTributosValor, OutrosTributosPercentagem, BPe_Protocolo, EmbarqueRealizado, Pessoa_Id, IDAmigo, "
                 "IntermediacaoValor, IntermediacaoPercentagem, TaxaServicoValor, TaxaServicoPercentagem, "
                 "PassageiroDataNascimento FROM DaROD.MSGPA50Complemento c WHERE c.MSGPA50_Id = :Voucher AND NOT "
                 "EXISTS (SELECT 1 FROM DaROD.MSGPA50Complemento n WHERE n.MSGPA50_Id = :Novo) LIMIT 1",
                 {{"Novo", idNovo}, {"Voucher", idVoucher}});
    });
    log.Passo("Gerar clone do MSGPA50 Complemento");

    // The voucher steps aside for the new ticket. This has to follow CriarPassagemBPe, which
    // copies SitBilh from it, and RemoverConversao is what brings it back to "N" if the issue
    // fails.
    ConversaoExecutar("UPDATE DaROD.MSGPA50 SET SitBilh = 'E' WHERE Id = :Id", {{"Id", idVoucher}});
    log.Passo("Atualizando voucher emitido");
    ConversaoPasso("Problemas ao gravar passagem vinculo: ", [&] {
        // This link is how a later call finds the conversion: ConverterVoucher searches for type
        // 10 by the voucher's Id. Without it a repeated call would not find the ticket made here.
        ConversaoExecutar("INSERT INTO PassagemVinculo (Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo) VALUES "
                 "(:Voucher, :Novo, 10)",
                 {{"Voucher", idVoucher}, {"Novo", idNovo}});
    });
    log.Passo("Gerar passagem vínculo");
    ConversaoPasso("Problemas ao gerar venda item bpe: ", [&] {
        // The new item belongs to the voucher's sale and starts without key or protocol, so the
        // ticket counts as not issued until those are filled.
        ConversaoExecutar("INSERT INTO VendaItemBPe (Venda_Id, MSGPA50_Id) VALUES (:Venda, :Novo)",
                 {{"Venda", platform::Variant(int64_t(venda))}, {"Novo", idNovo}});
    });
    log.Passo("Gerar dados da venda item bpe");
    ConversaoPasso("Erro ao clonar passagem linha prefixo: ", [&] {
        // Only the newest prefix row of the voucher is copied; if it has none, nothing is
        // inserted.
        ConversaoExecutar("INSERT INTO VRK.PassagemLinhaPrefixo (Passagem_Id, Linha_Id, Prefixo) SELECT :Novo, Linha_Id, "
                 "Prefixo FROM VRK.PassagemLinhaPrefixo WHERE Passagem_Id = :Voucher ORDER BY Id DESC LIMIT 1",
                 {{"Novo", idNovo}, {"Voucher", idVoucher}});
    });
    log.Passo("Gerar clone da operação simultânea");
}

// Sends the document that ConverterVoucher left in KaBPE and records the result. It runs after the
// commit, so the statements here are not covered by the conversion's transaction and a failure
// does not undo the ticket.
void TSMBPe::EmitirConversao(int32_t iVoucher_Id, int32_t iBPe_Id, const TSessao& Sessao, TLogConversaoBPe& log) {
    try {
        KaBPE.Token = ParametroGlobal().AsString("ApiBPeToken");
        // A refusal becomes an exception with the returned reason, which the caller hands to the
        // user in sMsgRetorno. The steps below therefore run only for an accepted document.
        if (!KaBPE.Executar()) {
            log.Linha("Problemas ao emitir BP-e ao fisco");
            log.Linha(KaBPE.Resposta.Motivo);
            throw platform::Exception("Problemas ao emitir BP-e ao fisco: " + KaBPE.Resposta.Motivo);
        }
        log.Passo("Emissão realizada com sucesso");
        NumerosFiscaisBPe(KaBPE, ConsultasVenda(), iBPe_Id);
        KaBPE.Identificacao.URLConsulta = KaBPE.Resposta.URLConsulta;
        // Uses the server's time, and only when the answer says the document was issued in
        // contingency.
        if (KaBPE.Resposta.Contingencia) AplicarContingenciaBPe(KaBPE, Servidor().GetDataHoraServidor());
        ConversaoPasso("Problemas ao atualizar Complemento: ", [&] {
            const auto& icms = KaBPE.Impostos.ICMS;
            platform::Query q(Gravacao());
            // The complement copied from the voucher has the voucher's tax values; they are
            // replaced by those of the document just issued. The row is the issued ticket's, so a
            // separate voucher keeps its own values.
            q.SetSQL("UPDATE DaROD.MSGPA50Complemento SET ICMSValor = :Valor, ICMSPercentagem = :Aliquota, "
                     "OutrosTributosValor = :Outros, OutrosTributosPercentagem = :OutrosPerc WHERE MSGPA50_Id = :Id");
            q.ParamByName("Valor").SetAsCurrency(platform::Currency::FromDouble(icms.Valor));
            q.ParamByName("Aliquota").SetAsCurrency(platform::Currency::FromDouble(icms.Aliquota));
            q.ParamByName("Outros").SetAsCurrency(platform::Currency::FromDouble(icms.ValorOutrosTributos));
            q.ParamByName("OutrosPerc").SetAsCurrency(platform::Currency::FromDouble(icms.PercentualOutrosTributos));
            q.ParamByName("Id").SetAsInteger(iBPe_Id);
            q.ExecSQL();
        });
        // Each ticket's history describes the other one: the new ticket records the voucher as
        // "Antiga", and the voucher records the new ticket as "Nova". A ticket issued on itself
        // has no counterpart, so nothing is written.
        if (iBPe_Id != iVoucher_Id) {
            dadosreferencia::GravarHistoricoPassagem(iBPe_Id, HistoricoConversao(Sessao, iVoucher_Id, " ( Antiga ) "),
                                               Gravacao());
            dadosreferencia::GravarHistoricoPassagem(iVoucher_Id, HistoricoConversao(Sessao, iBPe_Id, " ( Nova ) "),
                                               Gravacao());
        }
        log.Passo("Gravar histórico de emissão Voucher / BP-e");
    } catch (const std::exception& e) {
        // No retry surrounds this method, so a lock conflict is not repeated: it goes up unlogged
        // and BPe_GerarEmissaoFisco logs it and turns it into the returned message.
        if (platform::IsLockConflict(e)) throw;
        log.Linha("Exception");
        log.Linha("Problemas ao gerar emissão: " + ConversaoErroDe(e));
        throw;
    }
}

// Builds the history text from the session and from the ticket passagem, which is the counterpart
// of the ticket whose history receives it; marca says whether it is the old or the new one.
std::string TSMBPe::HistoricoConversao(const TSessao& Sessao, int32_t passagem, const std::string& marca) {
    platform::Query q(Gravacao());
    q.SetSQL("SELECT Codigo, Modelo, Serie, Bilhete FROM DaROD.MSGPA50 WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(passagem);
    q.Open();
    const std::string operacao = "Geração e Impressão do BP-e ( Emissão BP-e ) ";
    std::string t = "Operação.....: " + operacao + kConversaoCRLF;
    t += "Servidor DS..: " + std::to_string(Servidor().ServidorDS()) + kConversaoCRLF;
    t += "Data e hora..: " + platform::DateTimeToStr(DataHoraBanco()) + " ( Servidor ) " + kConversaoCRLF;
    t += "Seccionamento: " + Sessao.Seccionamento_Codigo + " - " + Sessao.Seccionamento_Nome + kConversaoCRLF;
    t += "Usuário......: " + Sessao.Funcionario_Codigo + " - " + Sessao.Funcionario_NomeUsual + kConversaoCRLF;
    t += "Dados da passagem: " + operacao + marca + kConversaoCRLF;
    // A ticket that is not found leaves its four values empty but keeps the labels, so the text
    // has the same lines in every case. Model and series are shown without their padding, the
    // number as stored.
    t += "  Empresa....: " + (q.IsEmpty() ? std::string() : TextoOuVazio(q.Fields(0))) + kConversaoCRLF;
    t += "  Modelo.....: " + (q.IsEmpty() ? std::string() : platform::Trim(TextoOuVazio(q.Fields(1)))) + kConversaoCRLF;
    t += "  Série......: " + (q.IsEmpty() ? std::string() : platform::Trim(TextoOuVazio(q.Fields(2)))) + kConversaoCRLF;
    t += "  Número.....: " + (q.IsEmpty() ? std::string() : TextoOuVazio(q.Fields(3)));
    return t;
}
