// uSMManutencaoSuporteCaixa: the support corrections of cash dates, manual substitution
// links, pending sales, sale numbers of web tickets, payment plans and TEF codes.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/KaUtils.h"
#include "host/uContextoChamada.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "sales/changes/uSMManutencaoSuporte.h"
#include "sales/changes/uSuporteComum.h"

using platform::Query;
using platform::TDateTime;
using suporte::CondicaoChave;
using suporte::ParametrosChave;

namespace {

// Reads a nullable date column: NULL becomes an empty TDateTime(). The loaders below give the same
// value when no row matched, so a screen cannot tell a missing ticket from a ticket without a cash
// date.
TDateTime DataDe(const platform::Field& f) { return f.IsNull() ? TDateTime() : f.AsDateTime(); }

// Binds a date or a real NULL. With `nulo` set, `data` is ignored, and the type is set first
// because a null value carries none of its own.
void DataOuNulo(platform::Param& p, TDateTime data, bool nulo) {
    if (nulo) {
        p.SetDataType(platform::FieldType::Date);
        p.SetValue(platform::Variant::Null());
    } else {
        p.SetAsDate(data);
    }
}

// The ticket of a key, locked when `travar`; 0 when none.
int32_t PassagemDaChave(platform::Connection& c, const std::string& Empresa, const std::string& Modelo,
                        const std::string& Serie, const std::string& Bilhete, bool travar) {
    // The key condition is glued straight onto WHERE and FOR UPDATE, so CondicaoChave has to bring
    // its own blanks at both ends, and its argument must be the alias used in the FROM clause. The
    // same holds for the other statements built this way.
    Query q(&c);
    q.SetSQL("SELECT Id FROM DaROD.MSGPA50 AS Passagem WHERE" + CondicaoChave("Passagem") +
             (travar ? "FOR UPDATE" : ""));
    ParametrosChave(q, Empresa, Modelo, Serie, Bilhete);
    q.Open();
    // With several rows under one key the first one the server returns is taken, as there is no
    // ORDER BY; the lock then covers all the rows that were read. A lock taken here lasts until
    // the transaction of `c` ends, so asking for it outside one would protect nothing.
    return q.IsEmpty() ? 0 : q.Fields(0).AsInteger();
}

// `acao` completes the sentence and must be an infinitive phrase: "confirmar a venda" gives "...
// não é possível confirmar a venda!".
std::string MsgKacardVenda(const std::string& acao) {
    return "Esta venda já foi vinculada á \"ZEMLOR\" KaCar não é possível " + acao + "!";
}

// The tickets named in the instance's list file, when there is one (ids separated by
// commas, blanks or line breaks).
bool LerListaPassagens(std::vector<int32_t>& ids) {
    // The result tells whether the file exists, not whether it holds ids: an empty file gives true
    // with no ids, and the caller then handles no ticket at all instead of falling back to the
    // single id it was given.
    const std::filesystem::path arquivo = std::filesystem::path(ExeFolder()) / "lista_passagens.txt";
    std::error_code ec;
    // The error_code overload does not throw: a path that is missing or cannot be examined counts
    // as no list.
    if (!std::filesystem::is_regular_file(arquivo, ec)) return false;
    // A list of ticket ids: anything larger is not one.
    constexpr std::uintmax_t kTamanhoMaximo = 1 << 20;
    // The limit is 1,048,576 bytes. If the size cannot be read, file_size returns the largest
    // uintmax_t, which is above the limit, so that case ends in this exception too.
    if (std::filesystem::file_size(arquivo, ec) > kTamanhoMaximo)
        throw platform::Exception("Arquivo lista_passagens.txt grande demais.");
    std::ifstream in(arquivo, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string texto = ss.str();
    // Each separator becomes a blank and the stream extraction below skips runs of blanks. For
    // example "12, 15\r\n18" yields 12, 15 and 18, while "12;15" stays one item, fails the
    // conversion and raises.
    for (char& ch : texto)
        if (ch == ',' || ch == '\r' || ch == '\n' || ch == '\t') ch = ' ';
    std::istringstream partes(texto);
    std::string item;
    while (partes >> item) {
        int32_t id = 0;
        // One bad item refuses the whole list. This runs before the caller touches its first
        // ticket, so a typing error cannot leave half of the list processed.
        if (!platform::TryStrToInt(item, id))
            throw platform::Exception("Id de passagem inválido em lista_passagens.txt: " + item);
        ids.push_back(id);
    }
    return true;
}

}  // namespace

// ---- Cash dates ----

TDateTime TSMManutencaoSuporte::CarregarDadosPassagemDataCaixa(const std::string& pEmpresa,
                                                               const std::string& pModelo,
                                                               const std::string& pSerie,
                                                               const std::string& pBilhete) {
    ExigirSuporteAdministrador();
    return suporte::Simples([&] {
        // Reads through the write connection, the one the correction uses, so the date shown comes
        // from the same place that AlterarDataCaixaPassagem changes.
        Query q(ContextoDe(*this).ConexaoMysqlGravacao());
        q.SetSQL("SELECT DataCaixa FROM DaROD.MSGPA50 WHERE" + CondicaoChave("MSGPA50"));
        ParametrosChave(q, pEmpresa, pModelo, pSerie, pBilhete);
        q.Open();
        return q.IsEmpty() ? TDateTime() : DataDe(q.Fields(0));
    });
}

// Sets or clears the cash date of the rows under the ticket key. The affected rows are not
// counted, so true means that the transaction went through, and failures arrive as exceptions.
bool TSMManutencaoSuporte::AlterarDataCaixaPassagem(const std::string& pEmpresa, const std::string& pModelo,
                                                    const std::string& pSerie, const std::string& pBilhete,
                                                    TDateTime dDataCaixa, bool eNull, int32_t iUsuario_Id) {
    ExigirSuporteAdministrador(iUsuario_Id);
    return suporte::Simples([&] {
        suporte::Corrigir(*ContextoDe(*this).ConexaoMysqlGravacao(), "data caixa", [&](platform::Connection& c) {
            Query q(&c);
            q.SetSQL("UPDATE DaROD.MSGPA50 SET DataCaixa = :DataCaixa WHERE" + CondicaoChave("MSGPA50"));
            // `eNull` decides, not the date: with the flag set the column becomes NULL whatever
            // dDataCaixa holds.
            DataOuNulo(q.ParamByName("DataCaixa"), dDataCaixa, eNull);
            ParametrosChave(q, pEmpresa, pModelo, pSerie, pBilhete);
            q.ExecSQL();
            // Must stay inside the lambda: GravarLogSuporte writes on the session's write
            // connection, and only here is that connection within the transaction of the UPDATE.
            // Moved after Corrigir, the line could be missing for a change already made.
            GravarLogSuporte("Alteração de data caixa",
                             "Data Caixa: " + platform::DateToStr(dDataCaixa) + " Codigo : " + pEmpresa +
                                 " Modelo: " + pModelo + " Serie: " + pSerie,
                             iUsuario_Id);
        });
        return true;
    });
}

TDateTime TSMManutencaoSuporte::CarregarDadosRemarcacaoDataCaixa(int32_t pRemarcacao_Id, const std::string& pEmpresa,
                                                                 const std::string& pModelo,
                                                                 const std::string& pSerie,
                                                                 const std::string& pBilhete) {
    ExigirSuporteAdministrador();
    return suporte::Simples([&] {
        Query q(ContextoDe(*this).ConexaoMysqlGravacao());
        // A positive id picks the rebooking directly. Otherwise the ticket key picks it, and the
        // lowest Id wins: for a ticket with rebookings 40 and 57 the date of 40 is returned.
        if (pRemarcacao_Id > 0) {
            q.SetSQL("SELECT DataCaixa FROM VendaRemarcacao WHERE Id = :Id");
            q.ParamByName("Id").SetAsInteger(pRemarcacao_Id);
        } else {
            q.SetSQL("SELECT VendaRemarcacao.DataCaixa FROM VendaRemarcacao JOIN DaROD.MSGPA50 AS Passagem ON "
                     "Passagem.Id = VendaRemarcacao.MSGPA50_Id WHERE" + CondicaoChave("Passagem") +
                     "ORDER BY VendaRemarcacao.Id LIMIT 1");
            ParametrosChave(q, pEmpresa, pModelo, pSerie, pBilhete);
        }
        q.Open();
        return q.IsEmpty() ? TDateTime() : DataDe(q.Fields(0));
    });
}

bool TSMManutencaoSuporte::AlterarDataCaixaRemarcacao(int32_t pRemarcacao_Id, const std::string& pEmpresa,
                                                      const std::string& pModelo, const std::string& pSerie,
                                                      const std::string& pBilhete, TDateTime dDataCaixa, bool eNull,
                                                      int32_t pUsuario_Id) {
    ExigirSuporteAdministrador(pUsuario_Id);
    return suporte::Simples([&] {
        suporte::Corrigir(*ContextoDe(*this).ConexaoMysqlGravacao(), "data caixa remarcação", [&](platform::Connection& c) {
            Query q(&c);
            if (pRemarcacao_Id > 0) {
                q.SetSQL("UPDATE VendaRemarcacao SET DataCaixa = :DataCaixa WHERE Id = :Id ");
                q.ParamByName("Id").SetAsInteger(pRemarcacao_Id);
            } else {
                q.SetSQL("UPDATE DaROD.MSGPA50 SET DataCaixa = :DataCaixa WHERE" + CondicaoChave("MSGPA50"));
                ParametrosChave(q, pEmpresa, pModelo, pSerie, pBilhete);
            }
            // Bound after the branch because both statements name the parameter :DataCaixa; a new
            // branch has to keep that name.
            DataOuNulo(q.ParamByName("DataCaixa"), dDataCaixa, eNull);
            q.ExecSQL();
            GravarLogSuporte("Alterando data caixa remarcaão",
                             "Data caixa " + platform::DateToStr(dDataCaixa) + " Empresa: " + pEmpresa +
                                 " Modelo: " + pModelo + " Série: " + pSerie + " Bilhete: " + pBilhete,
                             pUsuario_Id);
        });
        return true;
    });
}

// Finds the substitution sale of a ticket that stands on the principal side of a link; a key from
// the linked side alone finds nothing. It gives back the date and also the id, which
// AlterarDataCaixaVendaSubstituicao needs to change that row. With several matches the lowest Id
// is taken.
TDateTime TSMManutencaoSuporte::CarregarDadosPassagemVinculo(const std::string& pEmpresa, const std::string& pModelo,
                                                             const std::string& pSerie, const std::string& pBilhete,
                                                             int32_t& pVendaSubstituicao_Id) {
    ExigirSuporteAdministrador();
    // Cleared before the query so that a ticket without a substitution sale answers id 0 and not
    // whatever the caller had in the variable.
    pVendaSubstituicao_Id = 0;
    Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    q.SetSQL("SELECT   VendaSubstituicao.Id,   VendaSubstituicao.DataCaixa FROM VendaSubstituicao "
             " JOIN PassagemVinculo ON PassagemVinculo.Id = VendaSubstituicao.PassagemVinculo_Id "
             " JOIN DaRod.MSGPA50 AS Passagem ON Passagem.Id = PassagemVinculo.Passagem_Id_Principal WHERE" +
             CondicaoChave("Passagem") + "ORDER BY VendaSubstituicao.Id LIMIT 1");
    ParametrosChave(q, pEmpresa, pModelo, pSerie, pBilhete);
    q.Open();
    if (q.IsEmpty()) return TDateTime();
    pVendaSubstituicao_Id = q.Fields(0).AsInteger();
    return DataDe(q.Fields(1));
}

bool TSMManutencaoSuporte::AlterarDataCaixaVendaSubstituicao(int32_t pVendaSubstituicao_Id, TDateTime pDataCaixa,
                                                             int32_t pUsuario_Id) {
    ExigirSuporteAdministrador(pUsuario_Id);
    // There is no null flag in this call: a date with the value 0 stands for "clear the date".
    const bool nulo = pDataCaixa.Value == 0;
    suporte::Corrigir(*ContextoDe(*this).ConexaoMysqlGravacao(), "data caixa substituição", [&](platform::Connection& c) {
        Query q(&c);
        q.SetSQL("UPDATE VendaSubstituicao SET DataCaixa = :DataCaixa WHERE Id = :Id");
        // DateOf drops the time of day, so 45000.75 is stored as day 45000.
        DataOuNulo(q.ParamByName("DataCaixa"), platform::DateOf(pDataCaixa), nulo);
        q.ParamByName("Id").SetAsInteger(pVendaSubstituicao_Id);
        q.ExecSQL();
        GravarLogSuporte("Alteração data caixa venda substituição",
                         "Data caixa Venda Substituição Id: " + std::to_string(pVendaSubstituicao_Id) +
                             " Data caixa: " + platform::DateToStr(pDataCaixa),
                         pUsuario_Id);
    });
    return true;
}

// ---- Substitution tie by hand ----

platform::Variant TSMManutencaoSuporte::CarregarPassagemVinculada(const std::string& pEmpresa,
                                                                  const std::string& pModelo,
                                                                  const std::string& pSerie,
                                                                  const std::string& pBilhete, bool ePrincipal) {
    ExigirSuporteAdministrador();
    Query q(ContextoDe(*this).ConexaoMysqlLeitura());
    // The alias Passagem is the ticket returned and PassagemBusc the one searched for; only their
    // sides of the link swap. With ePrincipal the key names the principal ticket and the linked
    // ones come back, without it the reverse. Keeping the aliases fixed lets the SELECT list and
    // the key condition serve both directions.
    const std::string joins =
        ePrincipal ? "JOIN DaRod.MSGPA50 AS Passagem ON Passagem.Id = PassagemVinculo.Passagem_Id_Vinculada "
                     "JOIN DaRod.MSGPA50 AS PassagemBusc ON PassagemBusc.Id = PassagemVinculo.Passagem_Id_Principal "
                   : "JOIN DaRod.MSGPA50 AS Passagem ON Passagem.Id = PassagemVinculo.Passagem_Id_Principal "
                     "JOIN DaRod.MSGPA50 AS PassagemBusc ON PassagemBusc.Id = PassagemVinculo.Passagem_Id_Vinculada ";
    q.SetSQL("SELECT Passagem.* FROM PassagemVinculo " + joins + " WHERE PassagemVinculo.Tipo = 3  AND" +
             CondicaoChave("PassagemBusc"));
    ParametrosChave(q, pEmpresa, pModelo, pSerie, pBilhete);
    // The query is handed over unopened, with its parameters already bound; the other list methods
    // here do the same.
    return ContextoDe(*this).ResultOleVariantQuery(q);
}

// Ties two existing tickets by hand: the old one becomes the principal side and the new one the
// linked side. The steps are lock the old ticket, find the new one, refuse an existing link,
// insert, log. A missing ticket or an existing link raises, which abandons the transaction.
bool TSMManutencaoSuporte::VincularPassagemSubstituicao(
    const std::string& pEmpresaSub, const std::string& pModeloSub, const std::string& pSerieSub,
    const std::string& pBilheteSub, const std::string& pEmpresaNova, const std::string& pModeloNova,
    const std::string& pSerieNova, const std::string& pBilheteNova, Currency pValor, bool /*eRemarcacao*/,
    int32_t iUsuario_Id) {
    ExigirSuporteAdministrador(iUsuario_Id);
    return suporte::Simples([&] {
        return suporte::Corrigir(*ContextoDe(*this).ConexaoMysqlGravacao(), "vínculo de substituição", [&](platform::Connection& c) {
            // The old ticket stays locked to the end: two screens tying the same pair give
            // one link and one refusal.
            const int32_t antiga = PassagemDaChave(c, pEmpresaSub, pModeloSub, pSerieSub, pBilheteSub, true);
            if (antiga == 0) throw platform::Exception("Não foi possível encontrar a passagem \"Antiga\"");
            // The new ticket is read without a lock. The lock on the old one is enough to
            // serialise two calls for the same pair, since both must take it before they get this
            // far.
            const int32_t nova = PassagemDaChave(c, pEmpresaNova, pModeloNova, pSerieNova, pBilheteNova, false);
            if (nova == 0) throw platform::Exception("Não foi possível encontrar a passagem \"Nova\"");
            Query e(&c);
            // Looks for either link type, though the insert below writes only 10. Direction
            // counts: with old 100 and new 200, a link from 100 to 200 is refused, while one from
            // 200 to 100 does not match. The answer holds until the insert only because the old
            // ticket is already locked.
            e.SetSQL("SELECT Id FROM PassagemVinculo WHERE Passagem_Id_Principal = :Principal "
                     "AND Passagem_Id_Vinculada = :Vinculada AND Tipo IN (3, 10)");
            e.ParamByName("Principal").SetAsInteger(antiga);
            e.ParamByName("Vinculada").SetAsInteger(nova);
            e.Open();
            if (!e.IsEmpty()) throw platform::Exception("Já existe um vinculo de passagem! Exclua e tente novamente!");
            bool inserido = true;
            try {
                Query i(&c);
                i.SetSQL("INSERT INTO PassagemVinculo(Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo) VALUES  "
                         "(:Passagem_Id_Principal, :Passagem_Id_Vinculada, 10)");
                i.ParamByName("Passagem_Id_Principal").SetAsInteger(antiga);
                i.ParamByName("Passagem_Id_Vinculada").SetAsInteger(nova);
                i.ExecSQL();
            } catch (const std::exception& ex) {
                // A lock conflict has to leave the lambda, because Corrigir can repeat the work
                // only if it sees the exception. Swallowing it here would turn a passing conflict
                // into a final false. Other insert errors are answered as false.
                if (platform::IsLockConflict(ex)) throw;
                inserido = false;
            }
            Query v(&c);
            // The sale of the new ticket is looked up only for the text of the log line; it plays
            // no part in the link.
            v.SetSQL("SELECT Func_Venda_Id(:Passagem_Id) AS Venda_Id");
            v.ParamByName("Passagem_Id").SetAsInteger(nova);
            v.Open();
            GravarLogSuporte("Vínculo de passagem substituição",
                             "Passagem Id principal: " + std::to_string(antiga) + "Passagem Id Vinculada: " +
                                 std::to_string(nova) + "Venda_Id: " + std::to_string(v.Fields(0).AsInteger()) +
                                 "Valor: " + platform::CurrToStr(pValor),
                             iUsuario_Id);
            return inserido;
        });
    });
}

// ---- Pending sales ----

namespace {

// Confirms (confirmada 1) or puts back to pending (0) a sale with no card-programme
// movement, the sale row locked to the end.
void MudarConfirmacao(platform::Connection& c, int32_t Venda_Id, int confirmada) {
    // Any card movement of the sale, whatever its type, blocks the change in both directions. The
    // check comes first, so a refused sale is never locked or updated.
    Query k(&c);
    k.SetSQL("SELECT * FROM VendaTransacaoCartao WHERE Venda_Id = :Venda_Id");
    k.ParamByName("Venda_Id").SetAsInteger(Venda_Id);
    k.Open();
    if (!k.IsEmpty())
        throw platform::Exception(MsgKacardVenda(confirmada ? "confirmar a venda" : "voltar pendente"));
    Query q(&c);
    // The row must be in the opposite state: confirming asks for Confirmada = 0, putting back asks
    // for 1. An empty result therefore covers both an unknown sale and one already in the wanted
    // state. With FOR UPDATE a second call for the same sale waits, then finds the state changed
    // and is refused instead of logging the change twice.
    q.SetSQL("SELECT * FROM Venda WHERE Id = :Venda_Id  AND Confirmada = :Atual FOR UPDATE");
    q.ParamByName("Venda_Id").SetAsInteger(Venda_Id);
    q.ParamByName("Atual").SetAsInteger(confirmada ? 0 : 1);
    q.Open();
    if (q.IsEmpty())
        throw platform::Exception(confirmada ? "Venda não encontrada ou já confirmada!"
                                             : "Venda pendente ou não disponível!");
    Query u(&c);
    u.SetSQL(" UPDATE Venda SET Confirmada = :Confirmada WHERE Id = :Venda_Id ");
    u.ParamByName("Confirmada").SetAsInteger(confirmada);
    u.ParamByName("Venda_Id").SetAsInteger(Venda_Id);
    u.ExecSQL();
}

}  // namespace

// Confirming and putting back share MudarVendaPendente, access check included; the two public
// methods differ only in the target state.
bool TSMManutencaoSuporte::ConfirmarVendaPendente(int32_t pVenda_Id, int32_t pUsuario_Id) {
    return MudarVendaPendente(pVenda_Id, 1, pUsuario_Id);
}

bool TSMManutencaoSuporte::VoltarVendaPendente(int32_t pVenda_Id, int32_t pUsuario_Id) {
    return MudarVendaPendente(pVenda_Id, 0, pUsuario_Id);
}

// Runs the state change and its log line as one correction. The refusals of MudarConfirmacao are
// exceptions, so they skip the log call, and the method returns nothing but true.
bool TSMManutencaoSuporte::MudarVendaPendente(int32_t Venda_Id, int Confirmada, int32_t Usuario_Id) {
    ExigirSuporteAdministrador(Usuario_Id);
    // Serves as the label of the correction, the title of the log line and the start of its text:
    // sale 900 logs "Confirmar venda pendente N° 900".
    const std::string titulo = Confirmada ? "Confirmar venda pendente" : "Voltar venda pendente";
    return suporte::Simples([&] {
        suporte::Corrigir(*ContextoDe(*this).ConexaoMysqlGravacao(), titulo, [&](platform::Connection& c) {
            MudarConfirmacao(c, Venda_Id, Confirmada);
            GravarLogSuporte(titulo, titulo + " N° " + std::to_string(Venda_Id), Usuario_Id);
        });
        return true;
    });
}

// ---- Sale number of web tickets ----

bool TSMManutencaoSuporte::GerarNumeroDeVendaPorPassagem(int32_t iPassagem_Id, int32_t iUsuario_Id) {
    ExigirSuporteAdministrador(iUsuario_Id);
    // Works through one id or the whole list, with one transaction for each ticket. The answer is
    // true if at least one sale was created; tickets that already have a sale are passed over
    // without an error.
    std::vector<int32_t> passagens;
    if (LerListaPassagens(passagens))
        ContextoDe(*this).InserirLog("Gerar número de venda: usando lista_passagens.txt com " +
                              std::to_string(passagens.size()) + " passagem(ns)");
    else
        passagens.push_back(iPassagem_Id);
    // Outcome of one ticket. The lambda returns it instead of raising for the expected cases, so
    // the decision is taken after the transaction and outside the try block.
    enum class Resultado { NaoInternet, JaTemVenda, Criada };
    bool criou = false;
    for (const int32_t passagem : passagens) {
        Resultado r;
        try {
            r = suporte::Corrigir(*ContextoDe(*this).ConexaoMysqlGravacao(), "número de venda", [&](platform::Connection& c) {
                // The ticket row stays locked to the end: two screens give it one sale.
                Query t(&c);
                t.SetSQL("SELECT TipoBilh, CodAgExt, Venda, Hora FROM DaROD.MSGPA50 WHERE Id = :Passagem_Id "
                         "FOR UPDATE");
                t.ParamByName("Passagem_Id").SetAsInteger(passagem);
                t.Open();
                // The type is compared as trimmed text with "15". An id that matches no ticket
                // takes the same way out, so it gets the same refusal as a ticket of another type.
                if (t.IsEmpty() || !platform::SameText(platform::Trim(t.FieldByName("TipoBilh").AsString()), "15"))
                    return Resultado::NaoInternet;
                Query v(&c);
                v.SetSQL("SELECT Func_Venda_Id(:Passagem_Id) AS Venda_Id");
                v.ParamByName("Passagem_Id").SetAsInteger(passagem);
                v.Open();
                // Checked under the ticket lock taken above. Without that lock two calls could
                // both read 0 here and each create a sale.
                if (v.Fields(0).AsInteger() != 0) return Resultado::JaTemVenda;
                Query i(&c);
                // The sale is created already confirmed, so it does not wait for
                // ConfirmarVendaPendente. Its operation and registration dates both come from the
                // ticket, not from today. If no Seccionamento has the ticket's code, the subselect
                // yields NULL.
                i.SetSQL("INSERT INTO Venda (Seccionamento_Id, Pessoa_Id_Vendedor, Usuarios_Id, Tipo, DataOperacao, "
                         "DataRegistro, HoraRegistro, Confirmada, Sistema) VALUES ((SELECT Id FROM Seccionamento "
                         "WHERE Codigo = :CodAgExt LIMIT 1), 8161, 7237, 'Venda', :Data, :Data, :Hora, 1, 'VRK')");
                i.ParamByName("CodAgExt").SetAsString(t.FieldByName("CodAgExt").AsString());
                i.ParamByName("Data").SetValue(t.FieldByName("Venda").Value());
                i.ParamByName("Hora").SetValue(t.FieldByName("Hora").Value());
                i.ExecSQL();
                // Has to be read on the same connection and before the next INSERT, because the
                // last insert id belongs to the connection and the VendaItemBPe row could replace
                // it.
                const int32_t venda = ContextoDe(*this).GetLastInsertId(&c);
                Query b(&c);
                // Ties the ticket to the new sale. It shares the transaction with the Venda row,
                // so a failure here leaves no sale without a ticket.
                b.SetSQL(" INSERT INTO VendaItemBPe (MSGPA50_Id, Venda_Id) VALUES (:Passagem_Id, :Venda_Id) ");
                b.ParamByName("Passagem_Id").SetAsInteger(passagem);
                b.ParamByName("Venda_Id").SetAsInteger(venda);
                b.ExecSQL();
                GravarLogSuporte("Gerando Nº de venda",
                                 "Venda Id " + std::to_string(venda) + " Id da passagem: " + std::to_string(passagem),
                                 iUsuario_Id);
                return Resultado::Criada;
            });
        } catch (const std::exception& e) {
            throw platform::Exception(std::string("Erro ao gerar número de venda: ") + e.what());
        }
        // Raised outside the try, so this message goes out without the "Erro ao gerar número de
        // venda" prefix. It also ends the loop: with the list 10, 11, 12 and 11 of another type,
        // 10 keeps the sale it was given and 12 is not reached.
        if (r == Resultado::NaoInternet)
            throw platform::Exception("Recurso disponível apenas para passagens do tipo \"INTERNET\"");
        if (r == Resultado::Criada) criou = true;
    }
    return criou;
}

// ---- Payment plans ----

platform::Variant TSMManutencaoSuporte::CarregarFormasDePagamentoDaVenda(int32_t pVenda_Id) {
    ExigirSuporteAdministrador();
    Query q(ContextoDe(*this).ConexaoMysqlLeitura());
    // The first column is the id that ExcluirFormaDePagamentoDaVenda expects, not the PlanoAcerto
    // id beside it. The LEFT JOINs keep a row in the list even when its plan or payment type is
    // missing.
    q.SetSQL("SELECT   VendaPlanoAcerto.Id,   VendaPlanoAcerto.PlanoAcerto_Id,   PlanoPagto.Descricao,   "
             "PlanoAcerto.Valor FROM VendaPlanoAcerto LEFT JOIN PlanoAcerto ON PlanoAcerto.Id = "
             "VendaPlanoAcerto.PlanoAcerto_Id LEFT JOIN PlanoPagto ON PlanoPagto.Id = PlanoAcerto.PlanoPagto_Id  "
             "WHERE VendaPlanoAcerto.Venda_Id = :Venda_Id");
    q.ParamByName("Venda_Id").SetAsInteger(pVenda_Id);
    return ContextoDe(*this).ResultOleVariantQuery(q);
}

// Removes one payment plan from a sale and, when a card movement of the same amount exists,
// records its refund first. The access check stands outside the try, so a refused caller gets an
// exception, whereas a failed removal is logged and answered with false.
bool TSMManutencaoSuporte::ExcluirFormaDePagamentoDaVenda(int32_t pVendaPlanoAcerto_Id, int32_t iUsuario_Id) {
    ExigirSuporteAdministrador(iUsuario_Id);
    try {
        return suporte::Corrigir(*ContextoDe(*this).ConexaoMysqlGravacao(), "forma de pagamento", [&](platform::Connection& c) {
            Query p(&c);
            // The lock keeps the refund from being written twice: a second call for the same row
            // waits, then finds it deleted and leaves with false before reaching the refund.
            p.SetSQL("SELECT PlanoAcerto_Id, Venda_Id FROM VendaPlanoAcerto WHERE Id = :Id FOR UPDATE");
            p.ParamByName("Id").SetAsInteger(pVendaPlanoAcerto_Id);
            p.Open();
            if (p.IsEmpty()) return false;
            // A plan row without a sale is carried on as 0 and turned back into NULL when the
            // refund is written.
            const int32_t venda = p.FieldByName("Venda_Id").IsNull() ? 0 : p.FieldByName("Venda_Id").AsInteger();
            Query v(&c);
            v.SetSQL("SELECT Valor FROM PlanoAcerto WHERE Id = :Id");
            v.ParamByName("Id").SetAsInteger(p.FieldByName("PlanoAcerto_Id").AsInteger());
            v.Open();
            // A missing plan or an empty amount only skips the refund; the removal and the log
            // line still follow.
            if (!v.IsEmpty() && !v.Fields(0).IsNull()) {
                const platform::Currency valor = v.Fields(0).AsCurrency();
                Query k(&c);
                // The movement is recognised by sale and exact amount. A plan of 50.00 in a sale
                // with a 50.00 'Venda' movement is refunded to that movement's account; a plan of
                // 30.00 in the same sale matches nothing and is just removed. Of several matches
                // only the one with the lowest Id is used.
                k.SetSQL("SELECT SeccionamentoCartaoKaCard_Id FROM VendaTransacaoCartao WHERE Venda_Id = :Venda_Id "
                         "AND Tipo = 'Venda' AND Valor = :Valor ORDER BY Id");
                k.ParamByName("Venda_Id").SetAsInteger(venda);
                k.ParamByName("Valor").SetAsCurrency(valor);
                k.Open();
                if (!k.IsEmpty()) {
                    Query d(&c);
                    // The refund is a new row; the original movement stays as it was. The amount
                    // is copied with its sign unchanged, so Tipo alone marks it as a refund.
                    d.SetSQL("INSERT INTO VendaTransacaoCartao (Tipo, SeccionamentoCartaoKaCard_Id, ALP_Id, Venda_Id, "
                             "Valor, DataHoraRegistro) VALUES ('Devolucao', :Conta, NULL, :Venda_Id, :Valor, :Agora)");
                    d.ParamByName("Conta").SetValue(k.Fields(0).Value());
                    if (venda == 0) {
                        d.ParamByName("Venda_Id").SetDataType(platform::FieldType::Integer);
                        d.ParamByName("Venda_Id").SetValue(platform::Variant::Null());
                    } else {
                        d.ParamByName("Venda_Id").SetAsInteger(venda);
                    }
                    d.ParamByName("Valor").SetAsCurrency(valor);
                    d.ParamByName("Agora").SetAsDateTime(platform::Now());
                    d.ExecSQL();
                }
            }
            Query x(&c);
            // Only the tie between sale and plan is deleted; the PlanoAcerto row remains.
            x.SetSQL("DELETE FROM VendaPlanoAcerto WHERE Id = :Id ");
            x.ParamByName("Id").SetAsInteger(pVendaPlanoAcerto_Id);
            x.ExecSQL();
            GravarLogSuporte("Excluindo forma de pagamento Nº do plano de acerto",
                             "Venda Plano Acerto Id : " + std::to_string(pVendaPlanoAcerto_Id), iUsuario_Id);
            return true;
        });
    } catch (const std::exception& e) {
        // A removal that failed leaves nothing behind (no refund row, no log line) and is
        // answered false, as the screen expects.
        ContextoDe(*this).InserirLog(std::string("Excluir forma de pagamento da venda: ") + e.what());
        return false;
    }
}

// ---- TEF authorisation codes ----

bool TSMManutencaoSuporte::AlterarCodigoAutorizacaoTEF(const std::string& pCodigoAnterior,
                                                       const std::string& pCodigoNovo, int32_t pUsuario_Id,
                                                       std::string& sMsg) {
    ExigirSuporteAdministrador(pUsuario_Id);
    // Emptied first, so a non-empty message afterwards always comes from this call.
    sMsg.clear();
    return suporte::Simples([&] {
        return suporte::Corrigir(*ContextoDe(*this).ConexaoMysqlGravacao(), "código TEF", [&](platform::Connection& c) {
            Query q(&c);
            // Decides whether there is anything to change and holds those rows for the UPDATE. An
            // unknown code is an ordinary answer, false with a message, and not an exception.
            q.SetSQL("SELECT * FROM AcertoTEF WHERE CodigoAutorizacao = :CodigoAntigo FOR UPDATE");
            q.ParamByName("CodigoAntigo").SetAsString(pCodigoAnterior);
            q.Open();
            if (q.IsEmpty()) {
                sMsg = "Não foi encontrado nenhum acerto tef com este código informado!";
                return false;
            }
            Query u(&c);
            // Changes each AcertoTEF row that carries the old code, whichever sale it belongs to,
            // not just the first one found.
            u.SetSQL("UPDATE AcertoTEF SET CodigoAutorizacao = :CodigoNovo WHERE CodigoAutorizacao = :CodigoAntigo ");
            u.ParamByName("CodigoNovo").SetAsString(pCodigoNovo);
            u.ParamByName("CodigoAntigo").SetAsString(pCodigoAnterior);
            u.ExecSQL();
            return true;
        });
    });
}

// Goes from a TEF code to a sale and from the sale to its tickets. Only one sale is followed, and
// an empty Variant comes back when there is no sale or the sale has no items.
platform::Variant TSMManutencaoSuporte::ConsultarPassagensPorCodigoAutorizacaoTEF(const std::string& pCodigo,
                                                                                  TDateTime pData,
                                                                                  int32_t pUsuario_Id) {
    ExigirSuporteAdministrador(pUsuario_Id);
    platform::Connection* c = ContextoDe(*this).ConexaoMysqlLeitura();
    Query q(c);
    // pData is a lower limit, not an exact day: settlements registered on that date or later
    // count.
    q.SetSQL("SELECT Venda_Id FROM AcertoTEF WHERE CodigoAutorizacao = :Codigo   AND DataRegistro >= :Data ");
    q.ParamByName("Codigo").SetAsString(pCodigo);
    q.ParamByName("Data").SetAsDate(pData);
    q.Open();
    int32_t venda = 0;
    // Takes the first row with a sale id that is neither NULL nor 0. Without an ORDER BY, which
    // sale that is among several with the same code is up to the server.
    for (; !q.Eof() && venda == 0; q.Next())
        if (!q.Fields(0).IsNull()) venda = q.Fields(0).AsInteger();
    if (venda == 0) return {};
    Query k(c);
    // Finds which item tables hold the sale. UNION folds repeats, so at most three rows come back,
    // and only the first is used. The order is VendaItem, VendaItemBPe, VendaItemECF: a sale with
    // BP-e and ECF items takes the BP-e route, one that also has plain items does not.
    k.SetSQL("SELECT Tipo FROM ("
             " SELECT 'VendaItem' AS Tipo FROM VendaItem WHERE Venda_Id = :Venda_Id"
             " UNION SELECT 'VendaItemECF' FROM VendaItemECF WHERE Venda_Id = :Venda_Id"
             " UNION SELECT 'VendaItemBPe' FROM VendaItemBPe WHERE Venda_Id = :Venda_Id) AS Tipos ORDER BY Tipo");
    k.ParamByName("Venda_Id").SetAsInteger(venda);
    k.Open();
    if (k.IsEmpty()) return {};
    Query r(c);
    if (platform::SameText(k.Fields(0).AsString(), "VendaItemBPe")) {
        r.SetSQL("CALL Proc_ConsVendaBPe2(:Venda_Id);");
        r.ParamByName("Venda_Id").SetAsString(std::to_string(venda));
    } else {
        Query p(c);
        // This procedure is called first and its result is then selected from a table of the same
        // name. Both steps must keep this order and share the connection `c`, whereas the BP-e
        // procedure above returns its rows directly.
        p.SetSQL("CALL Proc_ConsVendaItem(:Venda_Id);");
        p.ParamByName("Venda_Id").SetAsString(std::to_string(venda));
        p.ExecSQL();
        r.SetSQL("SELECT * FROM Proc_ConsVendaItem; ");
    }
    return ContextoDe(*this).ResultOleVariantQuery(r);
}
