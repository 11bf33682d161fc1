// uUtil: the ticket-history writer, the line and agency look-ups, the database clock and
// the row copier (see uUtil.h).
#include "base/uUtil.h"

#include <functional>

#include <string_view>

#include "base/KaDialogs.h"
#include "base/KaUtils.h"
#include "base/uSeccionamento.h"
#include "platform/core/Convert.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/ini/IniFile.h"

namespace {

constexpr const char* kCRLF = "\r\n";

// The instance's INI file (the same file the service object reads its port from).
constexpr const char* kArquivoIni = "SvcVelumarServidor.ini";

// The first row's two text columns of a one-row look-up; empty texts when none.
TDadosEmpresa Empresa(platform::Connection& Conexao, const char* sql, const std::string& linha) {
    platform::Query q(&Conexao);
    q.SetSQL(sql);
    q.ParamByName("Linha_Codigo").SetAsString(linha);
    q.Open();
    TDadosEmpresa e;
    if (!q.IsEmpty()) {
        e.Codigo = q.FieldByName("Codigo").AsString();
        e.Nome = q.FieldByName("Nome").AsString();
    }
    return e;
}

struct OrigemDestino {
    std::string Origem;
    std::string Destino;
};

OrigemDestino NomesOrigemDestino(platform::Connection& Conexao, const std::string& linha) {
    platform::Query q(&Conexao);
    q.SetSQL(
        "SELECT Origem.Nome AS Origem, Destino.Nome AS Destino "
        "FROM Linha "
        "LEFT JOIN Seccionamento Origem ON Origem.Id = Linha.SeccionamentoOrigem_Id "
        "LEFT JOIN Seccionamento Destino ON Destino.Id = Linha.SeccionamentoDestino_Id "
        "WHERE Linha.Codigo = :Linha_Codigo");
    q.ParamByName("Linha_Codigo").SetAsString(linha);
    q.Open();
    OrigemDestino r;
    if (!q.IsEmpty()) {
        r.Origem = q.FieldByName("Origem").AsString();
        r.Destino = q.FieldByName("Destino").AsString();
    }
    return r;
}

}  // namespace

std::string TextoHistoricoOperacao(const THistoricoPassagem& Historico, int ServidorDS,
                                   platform::TDateTime DataHora) {
    std::string t;
    t += "Operação.....: " + Historico.Operacao + kCRLF;
    if (!Historico.Autorizacao.empty()) t += "Autorização..: " + Historico.Autorizacao + kCRLF;
    t += "Servidor DS..: " + std::to_string(ServidorDS) + kCRLF;
    t += "Seccionamento: " + Historico.Seccionamento_Codigo + " - " + Historico.Seccionamento_Nome + kCRLF;
    t += "Usuário......: " + Historico.Usuario_CodigoSAT + " - " + Historico.Usuario_Nome + kCRLF;
    t += "Data e hora..: " + platform::DateTimeToStr(DataHora) + " ( Servidor ) " + kCRLF;
    t += Historico.Texto;
    return t;
}

int ServidorDSConfigurado() {
    return platform::IniFile(ExeFolder() + kArquivoIni).ReadInteger("ConfigPadrao", "DataSnapPortaTCP", 0);
}

namespace {

// The locked writer behind both entry forms: the ticket row is locked, the entry text is
// built (texto gets the database clock, read with the lock: one round trip less per
// ticket written), numbered and inserted. An unknown ticket raises when exigirPassagem,
// else writes nothing (false).
bool GravarEntradaHistorico(platform::Connection& Conexao, int32_t Passagem_Id,
                            const std::function<std::string(platform::TDateTime agora)>& texto, bool exigirPassagem) {

    // Inside the caller's transaction this is a savepoint: an error undoes only this
    // entry. Outside one it is the transaction that keeps the ticket locked until the
    // line is written.
    platform::Transaction t(Conexao);
    {
        platform::Query q(&Conexao);
        q.SetSQL("SELECT Codigo, Modelo, Serie, Bilhete, CURRENT_TIMESTAMP AS Agora FROM DaRod.MSGPA50 WHERE Id = :Id "
                 "FOR UPDATE");
        q.ParamByName("Id").SetAsInteger(Passagem_Id);
        q.Open();
        if (q.IsEmpty()) {
            if (exigirPassagem) RaiseError("Passagem não encontrada no sistema: " + std::to_string(Passagem_Id));
            t.Commit();
            return false;
        }
        const std::string codigo = q.FieldByName("Codigo").AsString();
        const std::string modelo = q.FieldByName("Modelo").AsString();
        const std::string serie = q.FieldByName("Serie").AsString();
        const std::string bilhete = q.FieldByName("Bilhete").AsString();

        const std::string entrada = texto(q.FieldByName("Agora").AsDateTime());

        // The ticket lock above keeps every other writer of this ticket out until we
        // commit, so a plain read of the last number suffices. It is not a locking read:
        // that would lock the index gap where the neighbouring tickets' first lines go,
        // and two sales writing neighbouring tickets would deadlock. A plain read can
        // miss only a line another session committed after the caller's transaction
        // took its snapshot; the unique order key then refuses the insert, and the
        // number is read again with a locking read, which sees the latest lines.
        auto gravar = [&](bool leituraBloqueante) {
            q.SetSQL(std::string("SELECT MAX(cOrdem) AS Ordem FROM DaRod.MSATA63 WHERE cCodigo = :Codigo AND "
                                 "cMod = :Modelo AND   cSerie = :Serie AND cBilhet = :Bilhete") +
                     (leituraBloqueante ? " FOR UPDATE" : ""));
            q.ParamByName("Codigo").SetAsString(codigo);
            q.ParamByName("Modelo").SetAsString(modelo);
            q.ParamByName("Serie").SetAsString(serie);
            q.ParamByName("Bilhete").SetAsString(bilhete);
            q.Open();
            const int ultima = platform::StrToIntDef(TrimStr(q.FieldByName("Ordem").AsString()), 0);
            const int ordem = ultima + 1;
            if (ordem > kMaxOrdemHistorico)
                RaiseError("Histórico da passagem " + std::to_string(Passagem_Id) + " já tem " +
                           std::to_string(kMaxOrdemHistorico) +
                           " registros: não há número de ordem para mais um.");

            q.SetSQL(
                "INSERT INTO DaRod.MSATA63(cCodigo, cMod, cSerie, cBilhet, cOrdem, mOp) "
                "VALUES(:Codigo, :Modelo, :Serie, :Bilhete, :Ordem, :Op)");
            q.ParamByName("Codigo").SetAsString(codigo);
            q.ParamByName("Modelo").SetAsString(modelo);
            q.ParamByName("Serie").SetAsString(serie);
            q.ParamByName("Bilhete").SetAsString(bilhete);
            q.ParamByName("Ordem").SetAsString(PadZerosInt(ordem, 2));
            q.ParamByName("Op").SetAsMemo(entrada);
            q.ExecSQL();
        };
        try {
            gravar(false);
        } catch (const std::exception& e) {
            if (!platform::IsDuplicateKey(e)) throw;
            gravar(true);
        }
    }
    t.Commit();
    return true;
}

}  // namespace

void GravarHistoricoOperacao(platform::Connection& Conexao, const THistoricoPassagem& Historico) {
    if (Historico.Passagem_Id == 0) return;
    GravarEntradaHistorico(
        Conexao, Historico.Passagem_Id,
        [&](platform::TDateTime agora) { return TextoHistoricoOperacao(Historico, ServidorDSConfigurado(), agora); },
        true);
}

bool GravarHistoricoTexto(platform::Connection& Conexao, int32_t Passagem_Id, const std::string& Texto) {
    if (Passagem_Id == 0) return false;
    return GravarEntradaHistorico(Conexao, Passagem_Id, [&](platform::TDateTime) { return Texto; }, false);
}

platform::TDateTime DataHoraAtual(platform::Connection& Conexao) {
    platform::Query q(&Conexao);
    q.Open("SELECT CURRENT_TIMESTAMP AS DATA");
    return q.FieldByName("DATA").AsDateTime();
}

TDadosEmpresa EmpresaLinha(platform::Connection& Conexao, const std::string& pLinha_Codigo) {
    return Empresa(Conexao,
                   "SELECT   PessoaEmpresa.Codigo, Pessoa.Nome FROM Linha "
                   "JOIN Pessoa ON Pessoa.Id = Linha.Pessoa_Id "
                   "JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Pessoa.Id "
                   "WHERE Linha.Codigo = :Linha_Codigo",
                   pLinha_Codigo);
}

TDadosEmpresa EmpresaAnteriorLinha(platform::Connection& Conexao, const std::string& pLinha_Codigo) {
    return Empresa(Conexao,
                   "SELECT   PessoaEmpresa.Codigo, Pessoa.Nome FROM Linha "
                   "JOIN Pessoa ON Pessoa.Id = Linha.EmpresaAnterior_Id "
                   "JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Pessoa.Id "
                   "WHERE Linha.Codigo = :Linha_Codigo",
                   pLinha_Codigo);
}

std::string OrigemDestinoLinha(platform::Connection& Conexao, const std::string& pLinha_Codigo) {
    OrigemDestino od = NomesOrigemDestino(Conexao, pLinha_Codigo);
    return od.Origem + " x " + od.Destino;
}

std::string OrigemDestinoSentido(platform::Connection& Conexao, const std::string& pLinha_Codigo,
                                 int32_t pSentido) {
    OrigemDestino od = NomesOrigemDestino(Conexao, pLinha_Codigo);
    if (pSentido != 1) std::swap(od.Origem, od.Destino);
    return "Origem.: " + od.Origem + " - Destino: " + od.Destino;
}

std::string SeccionamentosItinerario(platform::Connection& Conexao, const std::string& pLinha_Codigo,
                                     const std::string& pSentido) {
    platform::Query q(&Conexao);
    q.SetSQL(
        "SELECT Seccionamento.Codigo FROM Linha "
        "JOIN ItinerarioLinhaRota ON ItinerarioLinhaRota.Linha_Id = Linha.Id "
        "JOIN ComplementoRota ON ComplementoRota.Rota_Id = ItinerarioLinhaRota.Rota_Id "
        "JOIN Seccionamento ON Seccionamento.Id = ComplementoRota.Seccionamento_Id "
        "JOIN LinhaKmTempo ON LinhaKmTempo.Sentido = :Sentido "
        "  AND LinhaKmTempo.ItinerarioLinhaRota_Id = ItinerarioLinhaRota.Id "
        "  AND LinhaKmTempo.ComplementoRota_Id = ComplementoRota.Id "
        "WHERE Linha.Codigo = :Linha_Codigo "
        "ORDER BY LinhaKmTempo.KmPercurso");
    q.ParamByName("Sentido").SetAsString(pSentido);
    q.ParamByName("Linha_Codigo").SetAsString(pLinha_Codigo);
    q.Open();
    std::string r;
    for (q.First(); !q.Eof(); q.Next()) r += q.FieldByName("Codigo").AsString() + "|";
    return r;
}

bool LinhaEstadual(platform::Connection& Conexao, const std::string& pOrigem_Codigo,
                   const std::string& pDestino_Codigo) {
    platform::Query q(&Conexao);
    q.SetSQL(
        "SELECT IF(UfOrigem.Sigla = UfDestino.Sigla, 1, 0) AS Estadual "
        "FROM Seccionamento Origem "
        "JOIN Localidade LocalidadeOrigem ON LocalidadeOrigem.Id = Origem.Localidade_Id "
        "JOIN Uf UfOrigem ON UfOrigem.Id = LocalidadeOrigem.Uf_Id "
        "JOIN Seccionamento Destino ON Destino.Codigo = :Destino_Codigo "
        "JOIN Localidade LocalidadeDestino ON LocalidadeDestino.Id = Destino.Localidade_Id "
        "JOIN Uf UfDestino ON UfDestino.Id = LocalidadeDestino.Uf_Id "
        "WHERE Origem.Codigo = :Origem_Codigo");
    q.ParamByName("Origem_Codigo").SetAsString(pOrigem_Codigo);
    q.ParamByName("Destino_Codigo").SetAsString(pDestino_Codigo);
    q.Open();
    return !q.IsEmpty() && q.FieldByName("Estadual").AsInteger() == 1;
}

std::string NomeSeccionamento(platform::Connection& Conexao, const std::string& pCodigo) {
    return PadRight(NomeDoSeccionamento(Conexao, pCodigo), 30);
}

void CopiarRegistros(platform::Query& Origem, platform::MemTable& Destino) {
    if (!Origem.Active()) Origem.Open();
    while (!Origem.Eof()) {
        Destino.Append();
        try {
            for (const auto& campo : Destino.FieldList())
                campo->SetValue(Origem.FieldByName(campo->Name()).Value());
            Destino.Post();
        } catch (...) {
            Destino.Cancel();  // no half-copied row stays in the dataset
            throw;
        }
        Origem.Next();
    }
}
