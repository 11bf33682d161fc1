// uSMContainerVendasConsultas: the service object's shared sale look-ups that the sale
// recording, confirmation, print and reversal code of every module reaches through
// VelumarServidor (see uSMContainer.h, section "Shared sale look-ups"). Each builds its
// own bound query, keeps nothing and caches nothing.
#include "host/uSMContainer.h"

#include <algorithm>
#include <cmath>

#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "base/uUtil.h"
#include "host/uParametro.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

namespace {

// Answers questions about permissions, agencies, companies, users, tickets and promotions, and
// also writes fare changes and ticket history. A typical look-up binds its parameters on a local
// query, opens it on the write or the read connection and takes the first row. What a missing row
// means differs by method: many return an empty text or zero, while an undefined user profile or
// voucher company raises an exception. Callers must therefore know which answer stands for "not
// found". The methods that write open no transaction of their own.
constexpr const char* kConsultasModuloPdv = "ZUVIVO";
// The gateway rows of the web platform's license (KaPassagem.Gateway.category).
constexpr const char* kCategoriaGatewayLicenca = "license";

}  // namespace

// Decides in two queries: the first finds the user's profile, the second looks for the permission
// granted to either the profile or the user. A block row for the user beats both grants. For
// example, user 50 with profile 3 passes on a row with IdUser 3, but is refused once a row with
// IdUser 50 and Bloqueio = 1 exists for the same object and module.
bool TVelumarServidor::VerificarPermissaoConexao(platform::Connection* pConexao, const std::string& Permissao,
                                                 int32_t IdUser) {
    platform::Query perfil(pConexao);
    perfil.SetSQL("SELECT Perfil FROM Usuarios WHERE IdUser = :User_Id LIMIT 1");
    perfil.ParamByName("User_Id").SetAsInteger(IdUser);
    perfil.Open();
    // A missing user and a stored profile of 0 are treated alike. Going on with 0 would let the
    // profile condition below match rows whose IdUser is 0.
    const int32_t idPerfil = perfil.Eof() ? 0 : perfil.FieldByName("Perfil").AsInteger();
    if (idPerfil == 0) throw platform::Exception(kMsgPerfilUsuarioIndeterminado);

    platform::Query q(pConexao);
    // Permissoes.IdUser is compared with a profile id as well as a user id, so the grouping can
    // return two rows, one for each. Reading just the first is enough, because the block subquery
    // depends on the user, object and module, which are the same for both rows.
    q.SetSQL(
        "SELECT Permissao.ObjName, "
        "IF(EXISTS(SELECT 1 FROM Permissoes AS Bloqueio WHERE Bloqueio.IdUser = :IdUser_Bloqueio "
        "AND Bloqueio.ObjName = Permissao.ObjName AND Bloqueio.Modulo = Permissao.Modulo "
        "AND Bloqueio.Bloqueio = 1), 1, 0) AS UsuarioBloqueado "
        "FROM Permissoes AS Permissao "
        "WHERE Permissao.Modulo = :Modulo AND Permissao.ObjName = :ObjName "
        "AND (Permissao.IdUser = :Perfil OR Permissao.IdUser = :IdUser) "
        "GROUP BY Permissao.Modulo, Permissao.IdUser, Permissao.ObjName");
    q.ParamByName("IdUser_Bloqueio").SetAsInteger(IdUser);
    q.ParamByName("Modulo").SetAsString(kConsultasModuloPdv);
    q.ParamByName("ObjName").SetAsString(Permissao);
    q.ParamByName("Perfil").SetAsInteger(idPerfil);
    q.ParamByName("IdUser").SetAsInteger(IdUser);
    q.Open();
    // No row means the permission was granted to neither the profile nor the user, which is a
    // refusal, not an error.
    return !q.Eof() && q.FieldByName("UsuarioBloqueado").AsInteger() != 1;
}

bool TVelumarServidor::VerificarPermissao(const std::string& Permissao, int32_t IdUser) {
    return VerificarPermissaoConexao(ConexaoMysqlGravacao(), Permissao, IdUser);
}

// Leaves the choice of issuing company to the database function. Both no row and a NULL result
// become 0, which BPeHabilitado_EmpresaSeccionamento reads as "not enabled".
int32_t TVelumarServidor::BPe_ConsEmpresaEmitente(const std::string& pEmpresa_Codigo,
                                                  const std::string& pSeccionamento_Codigo) {
    platform::Query q(ConexaoMysqlGravacao());
    q.SetSQL("SELECT Func_EmpresaBpe(:EmpresaCodigo, :SeccionamentoCodigo) AS BPeEmpresa_Id");
    q.ParamByName("EmpresaCodigo").SetAsString(pEmpresa_Codigo);
    q.ParamByName("SeccionamentoCodigo").SetAsString(pSeccionamento_Codigo);
    q.Open();
    if (q.Eof() || q.FieldByName("BPeEmpresa_Id").IsNull()) return 0;
    return q.FieldByName("BPeEmpresa_Id").AsInteger();
}

bool TVelumarServidor::BPeHabilitado_EmpresaSeccionamento(const std::string& pEmpresa_Codigo,
                                                          const std::string& pSeccionamento_Codigo) {
    return BPe_ConsEmpresaEmitente(pEmpresa_Codigo, pSeccionamento_Codigo) > 0;
}

namespace {

// Expects a query that is already open and reads its first column, so the SELECT that feeds it
// must put the wanted value first. The query stays open for its owner.
std::string TextoOuVazio(platform::Query& q) {
    return q.Eof() ? std::string() : q.Fields(0).AsString();
}
// Integer counterpart of TextoOuVazio, with the same need for an open query. A stored 0 and a
// missing row look the same to the caller.
int32_t InteiroOuZero(platform::Query& q) {
    return q.Eof() ? 0 : q.Fields(0).AsInteger();
}


}  // namespace

// ---- Agencies, users, states and tickets ----

std::string TVelumarServidor::Seccionamento_Codigo(int32_t pId) {
    platform::Query q(ConexaoMysqlGravacao());
    q.SetSQL("SELECT Codigo FROM Seccionamento WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(pId);
    q.Open();
    return TextoOuVazio(q);
}

std::string TVelumarServidor::Seccionamento_Descricao(const std::string& pCodigo) {
    platform::Query q(ConexaoMysqlGravacao());
    // An agency with code 012 and name Centro gives "012 - Centro". In MySQL, CONCAT returns NULL
    // if either part is NULL, so a missing name loses the code as well.
    q.SetSQL("SELECT CONCAT(Codigo, ' - ', Nome) AS Descricao FROM Seccionamento WHERE Codigo = :Codigo");
    q.ParamByName("Codigo").SetAsString(pCodigo);
    q.Open();
    return TextoOuVazio(q);
}

std::string TVelumarServidor::UF_Seccionamento(const std::string& pAgencia) {
    platform::Query q(ConexaoMysqlGravacao());
    // Both joins are inner joins: an agency without a matching locality, or a locality without a
    // matching state, gives an empty text just like an unknown agency code.
    q.SetSQL("SELECT UF.Sigla FROM Seccionamento JOIN Localidade ON Localidade.Id = Seccionamento.Localidade_Id "
             "JOIN UF ON UF.Id = Localidade.UF_Id WHERE Seccionamento.Codigo = :Codigo");
    q.ParamByName("Codigo").SetAsString(pAgencia);
    q.Open();
    return TextoOuVazio(q);
}

double TVelumarServidor::AliquotaUF(const std::string& pUF) {
    platform::Query q(ConexaoMysqlLeitura());
    q.SetSQL("SELECT ICMSSaida FROM UF WHERE Sigla = :Sigla");
    q.ParamByName("Sigla").SetAsString(pUF);
    q.Open();
    // An unknown state, a NULL rate and a real rate of zero all come back as 0.0.
    return q.Eof() || q.Fields(0).IsNull() ? 0.0 : q.Fields(0).AsFloat();
}

std::string TVelumarServidor::Usuario_Nome(int32_t pId) {
    platform::Query q(ConexaoMysqlLeitura());
    q.SetSQL("SELECT Nome FROM Usuarios WHERE IdUser = :Id");
    q.ParamByName("Id").SetAsInteger(pId);
    q.Open();
    return TextoOuVazio(q);
}

int32_t TVelumarServidor::Usuario_Id_CodigoSAT(const std::string& pCodigoSAT) {
    platform::Query q(ConexaoMysqlGravacao());
    // The user is reached through the employee's person record, so a code whose employee has no
    // linked user returns 0. The query sets no order, so the result is well defined only while one
    // user matches the code.
    q.SetSQL("SELECT Usuarios.IdUser FROM Usuarios "
             "JOIN PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = Usuarios.Pessoa_Id_Funcionario "
             "WHERE PessoaFuncionario.CodigoSAT = :CodigoSAT");
    q.ParamByName("CodigoSAT").SetAsString(pCodigoSAT);
    q.Open();
    return InteiroOuZero(q);
}

std::string TVelumarServidor::CalcularIdentificadorSCD() {
    platform::Query q(ConexaoMysqlGravacao());
    q.Open("SELECT Func_CalcularIdenficadorSCD() AS Identificador");
    return TextoOuVazio(q);
}

// Turns the agency code into an Id and leaves the time itself to the overload that takes an Id. If
// several rows share the code, the lowest Id is used; an unknown code passes 0 on to that
// overload.
platform::TDateTime TVelumarServidor::DataHoraSeccionamento(const std::string& AgenciaCodigo) {
    platform::Query q(ConexaoMysqlGravacao());
    q.SetSQL("SELECT Id FROM Seccionamento WHERE Codigo = :Codigo ORDER BY Id LIMIT 1");
    q.ParamByName("Codigo").SetAsString(AgenciaCodigo);
    q.Open();
    return DataHoraSeccionamento(InteiroOuZero(q));
}

platform::Currency TVelumarServidor::ValorTotalPassagem(int32_t iPassagem_Id) {
    platform::Query q(ConexaoMysqlGravacao());
    // In SQL a single NULL among the five amounts makes the whole sum NULL, which the check below
    // turns into zero. A zero total can therefore mean an unknown ticket, an incomplete one or one
    // that really costs nothing.
    q.SetSQL("SELECT Tarifa + TaxaEmb + Seguro + Pedagio + Balsa AS Total FROM DaROD.MSGPA50 WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(iPassagem_Id);
    q.Open();
    if (q.Eof() || q.Fields(0).IsNull()) return platform::Currency();
    return q.Fields(0).AsCurrency();
}

// ---- Series and number of a new form ----
//
// The routine moves the counter and reads the new number back in one statement, so no two
// callers get one number. Asked outside a transaction (the pricing of a seat), the number is
// taken for good: it is reserved for the sale that asked, and a sale never recorded leaves
// it unused, never handed to another. Asked inside a recording's transaction, the counter
// row stays locked to its end and a rollback gives the number back. Either way the recording
// checks the number once more under the form's own lock before it writes the ticket.

namespace {

// Shared by both public numbering methods, which differ just in the key they build. The returned
// object is never null: if the procedure yields no row, its fields keep the values they were
// constructed with, so a caller has to look at Serie and Bilhete rather than at the pointer.
std::unique_ptr<TBPe_Bilhete> CalcularSerie(TVelumarServidor& s, const std::string& pAgencia,
                                            const std::string& pEmpresa, const std::string& chave) {
    auto b = std::make_unique<TBPe_Bilhete>();
    try {
        platform::Query q(s.ConexaoMysqlGravacao());
        q.SetSQL("CALL Proc_CalcularSerieBilhete_DS(:Agencia, :Empresa, :Modelo)");
        q.ParamByName("Agencia").SetAsString(pAgencia);
        q.ParamByName("Empresa").SetAsString(pEmpresa);
        q.ParamByName("Modelo").SetAsString(chave);
        q.Open();
        if (!q.Eof()) {
            b->Codigo = pEmpresa;
            // Modelo receives the full key, not the model the caller asked for: a request for
            // "BPE" from agency 012 comes back with "BPE012".
            b->Modelo = chave;
            b->Serie = q.FieldByName("Serie").AsString();
            b->Bilhete = q.FieldByName("Bilhete").AsString();
        }
    } catch (const std::exception& e) {
        // The caller's transaction runs again after a lost lock, so the conflict goes up as it is.
        if (platform::IsLockConflict(e)) throw;
        // The new exception no longer has the type of the one caught, so the original class name
        // is added to the text to keep it visible in logs.
        throw platform::Exception("SMVendas.BPe_CalcularSerieBilhete - " + platform::MessageOf(e) + " " +
                                  platform::ClassNameOf(e));
    }
    return b;
}

}  // namespace

// For the model "BPE" the agency code becomes part of the key, so agency 012 asks the procedure
// for "BPE012". The comparison is exact and case-sensitive; other models are passed through as
// they are.
std::unique_ptr<TBPe_Bilhete> TVelumarServidor::BPe_CalcularSerieBilhete(const std::string& pAgencia,
                                                                         const std::string& pEmpresa,
                                                                         const std::string& pModelo) {
    return CalcularSerie(*this, pAgencia, pEmpresa, pModelo == "BPE" ? "BPE" + pAgencia : pModelo);
}

// Like BPe_CalcularSerieBilhete, but the key for "BPE" also carries the state of origin: agency
// 012 and SP give "BPE012SP". The two methods therefore ask for different keys for the same
// agency, and one must not stand in for the other in a sale. For other models pUFOrigem has no
// effect.
std::unique_ptr<TBPe_Bilhete> TVelumarServidor::BPe_CalcularSerieBilheteUF(const std::string& pAgencia,
                                                                           const std::string& pEmpresa,
                                                                           const std::string& pModelo,
                                                                           const std::string& pUFOrigem) {
    return CalcularSerie(*this, pAgencia, pEmpresa, pModelo == "BPE" ? "BPE" + pAgencia + pUFOrigem : pModelo);
}

// ---- Intermediation and service fee ----

platform::Currency TVelumarServidor::SeccionamentoPercentualIntermediacao(const std::string& sSeccionamento_Codigo) {
    platform::Query q(ConexaoMysqlGravacao());
    q.SetSQL("SELECT IntermediacaoPercentagem FROM Seccionamento WHERE Codigo = :Codigo");
    q.ParamByName("Codigo").SetAsString(sSeccionamento_Codigo);
    q.Open();
    // No agency row, a NULL percentage and a stored zero all become zero, which
    // EmpresaSeccionamentoPercentualIntermediacao takes as "no rate here".
    return q.Eof() || q.Fields(0).IsNull() ? platform::Currency() : q.Fields(0).AsCurrency();
}

platform::Currency TVelumarServidor::EmpresaPercentualIntermediacao(const std::string& sEmpres_Codigo) {
    platform::Query q(ConexaoMysqlGravacao());
    q.SetSQL("SELECT PercentualIntermediacao FROM PessoaEmpresa WHERE Codigo = :Codigo");
    q.ParamByName("Codigo").SetAsString(sEmpres_Codigo);
    q.Open();
    return q.Eof() || q.Fields(0).IsNull() ? platform::Currency() : q.Fields(0).AsCurrency();
}

// The agency's percentage comes first and the company's is the fallback, looked up just when the
// agency has none. With agency 3 and company 5 the result is 3; with agency 0 and company 5 it is
// 5, since a zero at the agency counts as not set. If both are zero the result is zero, and no
// line is logged beyond the entry one.
platform::Currency TVelumarServidor::EmpresaSeccionamentoPercentualIntermediacao(
    const std::string& sEmpresa_Codigo, const std::string& sSeccionamento_Codigo) {
    // The name is built once, so the log lines of one call stay together in that day's file even
    // if midnight passes between them.
    const std::string arquivo =
        "LogIntermedicao/" + platform::FormatDateTime("dd-mm-yy", LogNow()) + ".txt";
    LogTXT("Entrou validação percentual intermediação Empresa: " + sEmpresa_Codigo +
               " Seccionamento: " + sSeccionamento_Codigo,
           arquivo);
    const platform::Currency agencia = SeccionamentoPercentualIntermediacao(sSeccionamento_Codigo);
    if (agencia.ToDouble() != 0) {
        LogTXT("Entrou taxa de intermediação do seccionamento: Seccionamento: " + sSeccionamento_Codigo +
                   " intermediação percentual: " + platform::CurrToStr(agencia),
               arquivo);
        return agencia;
    }
    const platform::Currency empresa = EmpresaPercentualIntermediacao(sEmpresa_Codigo);
    if (empresa.ToDouble() != 0) {
        LogTXT("Entrou taxa de intermediação empresa: Empresa: " + sEmpresa_Codigo +
                   "  Seccionamento: " + sSeccionamento_Codigo +
                   " intermediação percentual: " + platform::CurrToStr(empresa),
               arquivo);
        return empresa;
    }
    return platform::Currency();
}

namespace {

// Writes the new fare to the ticket and to its complement row, where the amount and percentage go
// as well. Nothing here opens a transaction, so the two updates stand or fall together just when
// the caller has one open on the connection. The numbers of changed rows are not looked at.
void AtualizarTarifaPassagem(platform::Connection* c, int32_t id, platform::Currency tarifa,
                             const char* colunaValor, platform::Currency valor, const char* colunaPercentual,
                             platform::Currency percentual) {
    platform::Query q(c);
    q.SetSQL("UPDATE DaROD.MSGPA50 SET Tarifa = :Tarifa WHERE Id = :Id");
    q.ParamByName("Tarifa").SetAsCurrency(tarifa);
    q.ParamByName("Id").SetAsInteger(id);
    q.ExecSQL();
    // Column names cannot be bound as parameters, so they are joined into the text. They must stay
    // fixed literals chosen in this code, as in the two callers below, and never come from input.
    q.SetSQL(std::string("UPDATE DaROD.MSGPA50Complemento SET TarifaReal = :Tarifa, ") + colunaValor +
             " = :Valor, " + colunaPercentual + " = :Percentual WHERE MSGPA50_Id = :Id");
    q.ParamByName("Tarifa").SetAsCurrency(tarifa);
    q.ParamByName("Valor").SetAsCurrency(valor);
    q.ParamByName("Percentual").SetAsCurrency(percentual);
    q.ParamByName("Id").SetAsInteger(id);
    q.ExecSQL();
}

}  // namespace

// True means that neither update threw. It does not show that the ticket exists, because an Id
// that matches no row changes nothing and raises no error.
bool TVelumarServidor::AtualizarIntermediacaoPassagem(int32_t iPassagem_Id, platform::Currency vTarifa,
                                                      platform::Currency vIntermedicao,
                                                      platform::Currency vPercentual) {
    AtualizarTarifaPassagem(ConexaoMysqlGravacao(), iPassagem_Id, vTarifa, "IntermediacaoValor", vIntermedicao,
                            "IntermediacaoPercentagem", vPercentual);
    return true;
}

// Writes the service fee columns instead of the intermediation ones, but the same Tarifa and
// TarifaReal. When both methods run for one ticket the later fare replaces the earlier, so vTarifa
// must already be the complete fare the ticket should end up with.
bool TVelumarServidor::AtualizarTaxaServicoPassagem(int32_t iPassagem_Id, platform::Currency vTarifa,
                                                    platform::Currency vTaxaServico,
                                                    platform::Currency vPercentual) {
    AtualizarTarifaPassagem(ConexaoMysqlGravacao(), iPassagem_Id, vTarifa, "TaxaServicoValor", vTaxaServico,
                            "TaxaServicoPercentagem", vPercentual);
    return true;
}

// ---- Sale rules, promotions and gateway ----

std::string TVelumarServidor::Empresa_CodigoVoucher(const std::string& sSeccionamento_Codigo) {
    platform::Query q(ConexaoMysqlGravacao());
    // An explicit link in SeccionamentoAgenciadora takes precedence, and among several the one
    // with the highest Id is used.
    q.SetSQL("SELECT PessoaEmpresa.Codigo FROM SeccionamentoAgenciadora "
             "JOIN Seccionamento ON Seccionamento.Id = SeccionamentoAgenciadora.Seccionamento_Id "
             "JOIN PessoaEmpresa ON PessoaEmpresa.Id = SeccionamentoAgenciadora.Pessoa_Id_Empresa "
             "WHERE Seccionamento.Codigo = :Codigo ORDER BY SeccionamentoAgenciadora.Id DESC LIMIT 1");
    q.ParamByName("Codigo").SetAsString(sSeccionamento_Codigo);
    q.Open();
    if (!q.Eof()) return q.Fields(0).AsString();
    // The fallback is the agency's own issuer. This join goes through PessoaEmpresa.Pessoa_Id,
    // whereas the one above uses PessoaEmpresa.Id; the two ids are not interchangeable. Where one
    // person has several company rows, the lowest Id is used.
    q.SetSQL("SELECT PessoaEmpresa.Codigo FROM Seccionamento "
             "JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Seccionamento.Pessoa_Id_Emitente "
             "WHERE Seccionamento.Codigo = :Codigo ORDER BY PessoaEmpresa.Id LIMIT 1");
    q.ParamByName("Codigo").SetAsString(sSeccionamento_Codigo);
    q.Open();
    if (!q.Eof()) return q.Fields(0).AsString();
    // An agency with neither link stops here with a message for the operator, so a normal return
    // means a company row was found.
    throw platform::Exception(
        "\r\rA configuração da empresa emitente do voucher ainda\rnão foi feita para esta agência.\r\r"
        "Informe o comercial sobre este problema!");
}

std::string TVelumarServidor::ListaPoltronaEspecial_AcaoPromocional(int32_t Viagem_Id,
                                                                    const std::string& Agencia_Codigo,
                                                                    const std::string& TipoBilhete_Codigo,
                                                                    platform::TDateTime Viagem_Data,
                                                                    bool RetornarStringList) {
    platform::Query q(ConexaoMysqlGravacao());
    // The database function filters the promotions by travel date and agency. The cast sorts the
    // seats as numbers; sorted as text, 10 would come before 2.
    q.SetSQL("SELECT Numero.Poltrona FROM ViagemPoltronaEspecial AS Especial "
             "JOIN ViagemPoltronaEspecialNumero AS Numero ON Numero.ViagemPoltronaEspecial_Id = Especial.Id "
             "JOIN VendaBilhete ON VendaBilhete.Id = Especial.VendaBilhete_Id "
             "JOIN TipoBilhete ON TipoBilhete.Id = VendaBilhete.TipoBilhete_Id "
             "WHERE Especial.Viagem_Id = :Viagem_Id AND Especial.Tipo = 'Ação promocional' "
             "AND TipoBilhete.Codigo = :TipoBilhete_Codigo "
             "AND Func_VendaBilheteFrequencia(VendaBilhete.Id, :Viagem_Data, :Agencia_Codigo) "
             "ORDER BY CAST(Numero.Poltrona AS UNSIGNED)");
    q.ParamByName("Viagem_Id").SetAsInteger(Viagem_Id);
    q.ParamByName("TipoBilhete_Codigo").SetAsString(TipoBilhete_Codigo);
    // The time of day is cut off, so the same trip date gives the same list whatever hour it
    // carries.
    q.ParamByName("Viagem_Data").SetAsDate(platform::DateOf(Viagem_Data));
    q.ParamByName("Agencia_Codigo").SetAsString(Agencia_Codigo);
    q.Open();
    std::string r;
    for (q.First(); !q.Eof(); q.Next()) {
        // Seat text is trimmed, read as a number and padded to two digits, so "7" becomes "07".
        // Text that is not a number becomes 0 instead of raising an error.
        const std::string poltrona = PadZerosInt(platform::StrToIntDef(TrimStr(q.Fields(0).AsString()), 0), 2);
        // Seats 7 and 12 give one seat per line, with a line break after the last one too, or "07,
        // 12" when RetornarStringList is false. No seats gives an empty text in both forms.
        if (RetornarStringList) r += poltrona + "\r\n";
        else r += (r.empty() ? "" : ", ") + poltrona;
    }
    return r;
}

// Works by ticket type, not by the given promotion alone: the first query finds the type of
// VendaBilhete_Id, the second takes the quantity of the confirmed promotion with the highest Id
// that has that type on the trip. If promotions 10 and 14 share a type and both apply, asking for
// 10 returns the quantity of 14.
int32_t TVelumarServidor::QtdPoltronaEspecial_AcaoPromocional(int32_t Viagem_Id, const std::string& Agencia_Codigo,
                                                              int32_t VendaBilhete_Id,
                                                              platform::TDateTime Viagem_Data) {
    platform::Query q(ConexaoMysqlGravacao());
    q.SetSQL("SELECT TipoBilhete.Codigo FROM VendaBilhete JOIN TipoBilhete ON TipoBilhete.Id = VendaBilhete.TipoBilhete_Id "
             "WHERE VendaBilhete.Id = :Id AND VendaBilhete.Confirmado = 1");
    q.ParamByName("Id").SetAsInteger(VendaBilhete_Id);
    q.Open();
    const std::string tipo = TextoOuVazio(q);
    q.SetSQL("SELECT Especial.Quantidade FROM ViagemPoltronaEspecial AS Especial "
             "JOIN VendaBilhete ON VendaBilhete.Id = Especial.VendaBilhete_Id AND VendaBilhete.Confirmado = 1 "
             "JOIN TipoBilhete ON TipoBilhete.Id = VendaBilhete.TipoBilhete_Id "
             "WHERE Especial.Viagem_Id = :Viagem_Id AND Especial.Tipo = 'Ação promocional' "
             "AND TipoBilhete.Codigo = :Tipo "
             "AND Func_VendaBilheteFrequencia(VendaBilhete.Id, :Viagem_Data, :Agencia_Codigo) "
             "ORDER BY VendaBilhete.Id DESC LIMIT 1");
    q.ParamByName("Viagem_Id").SetAsInteger(Viagem_Id);
    q.ParamByName("Tipo").SetAsString(tipo);
    q.ParamByName("Viagem_Data").SetAsDate(platform::DateOf(Viagem_Data));
    q.ParamByName("Agencia_Codigo").SetAsString(Agencia_Codigo);
    q.Open();
    // Zero covers both a promotion with no special seats on this trip and one that does not apply
    // on that date or to that agency.
    return InteiroOuZero(q);
}

TKaPassagemGateway TVelumarServidor::LicencaHashKaPassagem() {
    TKaPassagemGateway g;
    try {
        platform::Query q(ConexaoMysqlGravacao());
        // The ascending order by Id matters: the loop below overwrites g on each row, so the order
        // decides which gateway is returned.
        q.SetSQL("SELECT Id, category, description, active, host, token FROM KaPassagem.Gateway "
                 "WHERE active = 1 AND category = :category ORDER BY Id");
        q.ParamByName("category").SetAsString(kCategoriaGatewayLicenca);
        q.Open();
        bool achou = false;
        // Two active rows: the later one wins.
        for (q.First(); !q.Eof(); q.Next()) {
            achou = true;
            g.Id = q.FieldByName("Id").AsInteger();
            g.Category = q.FieldByName("category").AsString();
            g.Description = q.FieldByName("description").AsString();
            g.Active = q.FieldByName("active").AsInteger() != 0;
            g.Host = q.FieldByName("host").AsString();
            g.Token = q.FieldByName("token").AsString();
        }
        // Having no active gateway is logged but not raised, and the caller gets g as it was
        // constructed. A database error, by contrast, is logged and thrown on.
        if (!achou) LogServidor("LicencaHashKaPassagem: nenhum gateway ativo da categoria license.");
    } catch (const std::exception& e) {
        LogServidor("LicencaHashKaPassagem: " + platform::MessageOf(e));
        throw;
    }
    return g;
}

// ---- Ticket history ----

void TVelumarServidor::GravarHistoricoPassagem(int32_t Passagem_Id, const std::string& Texto,
                                               platform::Connection* pConexao) {
    // A zero Id is skipped before the connection is checked, so a call without a ticket returns
    // quietly even when pConexao is null. With any other Id a null connection raises an exception.
    if (Passagem_Id == 0) return;
    if (!pConexao) throw platform::Exception("Conexão não informada.");
    GravarHistoricoTexto(*pConexao, Passagem_Id, Texto);
}

// ---- Sale by travel date ----

bool TVelumarServidor::VendaPorDataViagemVigencia(platform::TDateTime DataViagem) {
    platform::Query q(ConexaoMysqlLeitura());
    // Looks for at least one rule of Tipo 2 with a validity period that covers the day and has no
    // row in VigenciaCancel. A NULL start or end leaves that side open, and both limits are
    // inclusive.
    q.SetSQL("SELECT 1 FROM RegrasPorData "
             "JOIN RegrasPorDataVigencia ON RegrasPorDataVigencia.RegrasPorData_Id = RegrasPorData.Id "
             "JOIN Vigencia ON Vigencia.Id = RegrasPorDataVigencia.Vigencia_Id "
             "WHERE RegrasPorData.Tipo = 2 "
             "AND (Vigencia.DataInicial IS NULL OR Vigencia.DataInicial <= :Dia) "
             "AND (Vigencia.DataFinal IS NULL OR Vigencia.DataFinal >= :Dia) "
             "AND NOT EXISTS (SELECT 1 FROM VigenciaCancel WHERE VigenciaCancel.Vigencia_Id = Vigencia.Id) "
             "LIMIT 1");
    // The time is removed so that the last day counts in full: a trip at 18:00 on the 20th still
    // falls in a period ending on the 20th, which a comparison with the time included would miss.
    q.ParamByName("Dia").SetAsDate(platform::DateOf(DataViagem));
    q.Open();
    return !q.Eof();
}
