// uServicoPassagem: the ticket row writer every recording path goes through (insert or
// update of DaROD.MSGPA50 from a ticket record, with its history entry) and the loader
// that reads a ticket back into a record or a data packet (TServicoPassagem,
// recording/uServicoPassagem.h, which states the connection and transaction of each), and
// the loader's publication on the sales module.
#include <cctype>
#include <memory>
#include <string>

#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "base/uClassHistoricoPassagem.h"
#include "base/uTipo_Passagem.h"
#include "base/uUtil.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "sales/recording/uServicoPassagem.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasConexoes.h"

namespace {

using platform::Currency;
using platform::TDateTime;

// Every column carries the Passagem prefix because AbrirPassagemEmpresa joins the complement table
// to the ticket. CarregarPassagemConfirmacao picks the fields out by name, so a column renamed or
// dropped here is not caught by the compiler and must be changed there too. The cast hands Viagem
// over as a DATE, the counterpart of the yyyy-mm-dd text that GravarMSGP50 stores in it.
constexpr const char* kColunasPassagem =
    "Passagem.Id, Passagem.Codigo, Passagem.Modelo, Passagem.Serie, Passagem.Bilhete, Passagem.Empresa, "
    "Passagem.CodLin, Passagem.Linha, Passagem.Sentido, Passagem.Categ, Passagem.Venda, Passagem.Hora, "
    "Passagem.Saida, Passagem.HorInic, Passagem.Tipo, CAST(Passagem.Viagem AS DATE) AS Viagem, Passagem.HorPart, "
    "Passagem.CodOrig, Passagem.CodDes, Passagem.CodEmb, Passagem.Desemb, Passagem.Poltrona, Passagem.Tarifa, "
    "Passagem.Seguro, Passagem.TaxaEmb, Passagem.Pedagio, Passagem.Balsa, Passagem.ExcBag, Passagem.TipVenda, "
    "Passagem.CodAgExt, Passagem.Agencia, Passagem.TipoBilh, Passagem.SitBilh, Passagem.NomePass, "
    "Passagem.NumDoc, Passagem.OrgExp, Passagem.Fone, Passagem.OpDigit, Passagem.DataDigit, Passagem.Operador, "
    "Passagem.CodOAg, Passagem.OperConf, Passagem.ModRmd, Passagem.SerieRmd, Passagem.NumRmd, Passagem.TipLin, "
    "Passagem.Class, Passagem.TipoSI, Passagem.NumReq, Passagem.MotViag, Passagem.Desconto, Passagem.Acres, "
    "Passagem.OExpReq, Passagem.CidOri, Passagem.CatViag ";

// Leaves q open on at most one row, for BuscarPassagemEmpresa to pack or
// CarregarPassagemConfirmacao to read field by field. When several tickets answer to the key, the
// one with the lowest Id wins. The complement comes by LEFT JOIN, so a ticket without one is still
// found, with those columns NULL.
void AbrirPassagemEmpresa(platform::Query& q, const std::string& Empresa, const std::string& Modelo,
                          const std::string& Serie, const std::string& Bilhete) {
    // Both link subqueries take the oldest link row of the ticket and turn "no link" into 0. The
    // first accepts links of Tipo 11 alone, the second a link of whatever Tipo, so both can return
    // the same ticket id.
    q.SetSQL(std::string("SELECT ") + kColunasPassagem +
             ", Complemento.IntermediacaoValor, Complemento.IntermediacaoPercentagem, "
             "Complemento.TaxaServicoValor, Complemento.TaxaServicoPercentagem, Complemento.Pessoa_Id, "
             "Complemento.Passageiro_Id, "
             "IFNULL((SELECT Vinculo.Passagem_Id_Vinculada FROM VRK.PassagemVinculo AS Vinculo "
             "        WHERE Vinculo.Passagem_Id_Principal = Passagem.Id AND Vinculo.Tipo = 11 "
             "        ORDER BY Vinculo.Id LIMIT 1), 0) AS PassagemVinculada_Id_SeguroViagem, "
             "IFNULL((SELECT Vinculo.Passagem_Id_Vinculada FROM VRK.PassagemVinculo AS Vinculo "
             "        WHERE Vinculo.Passagem_Id_Principal = Passagem.Id ORDER BY Vinculo.Id LIMIT 1), 0) "
             "  AS PassagemVinculada_Id "
             "FROM DaRod.MSGPA50 AS Passagem "
             "LEFT JOIN DaROD.MSGPA50Complemento AS Complemento ON Complemento.MSGPA50_Id = Passagem.Id "
             "WHERE (Passagem.Codigo = :Empresa OR Passagem.Empresa = :Empresa) AND Passagem.Modelo = :Modelo "
             "  AND Passagem.Serie = :Serie AND Passagem.Bilhete = :Bilhete "
             "ORDER BY Passagem.Id LIMIT 1");
    q.ParamByName("Empresa").SetAsString(Empresa);
    // The key is compared with the stored, padded text: Serie "A" becomes four blanks and "A", and
    // Bilhete "4521" becomes "0000004521". Empresa is bound as given, so the caller must pass the
    // company code in its stored form.
    q.ParamByName("Modelo").SetAsString(PadLeft(Modelo, 10, U' '));
    q.ParamByName("Serie").SetAsString(PadLeft(Serie, 5, U' '));
    q.ParamByName("Bilhete").SetAsString(PadLeft(Bilhete, 10, U'0'));
    q.Open();
}

// Guards the std::stoi in BuscarPassagemConfirmacaoPorID, which would raise on text that is not a
// number or does not fit an int.
bool SomenteDigitos(const std::string& s) {
    // Nine digits give at most 999999999, below the int32 limit of 2147483647. Text of ten digits
    // is refused whole, even where its value would still fit.
    if (s.empty() || s.size() > 9) return false;
    // The bytes are taken as unsigned char because std::isdigit is undefined for negative values,
    // which accented UTF-8 text would give where char is signed.
    for (unsigned char c : s)
        if (!std::isdigit(c)) return false;
    return true;
}

// Parameter setters by the writer's NULL rules.
void Texto(platform::Query& q, const char* nome, const std::string& v) { q.ParamByName(nome).SetAsString(v); }
// The caller decides when NULL applies; an empty v with nulo false is stored as an empty string,
// not as NULL. GravarMSGP50 uses this to treat inserts and updates differently.
void TextoOuNulo(platform::Query& q, const char* nome, const std::string& v, bool nulo) {
    if (nulo) q.ParamByName(nome).Clear(platform::FieldType::String);
    else q.ParamByName(nome).SetAsString(v);
}
void Data(platform::Query& q, const char* nome, TDateTime v, bool nulo) {
    if (nulo) q.ParamByName(nome).Clear(platform::FieldType::Date);
    else q.ParamByName(nome).SetAsDate(v);
}
// Only the time of day is bound, so a date part carried in v never reaches the time column.
void Hora(platform::Query& q, const char* nome, TDateTime v, bool nulo) {
    if (nulo) q.ParamByName(nome).Clear(platform::FieldType::Time);
    else q.ParamByName(nome).SetAsTime(platform::TimeOf(v));
}
void Valor(platform::Query& q, const char* nome, Currency v) { q.ParamByName(nome).SetAsCurrency(v); }

}  // namespace

void TServicoPassagem::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    auto t = table.Service<&TSMVendas::Passagem>();
    // Of the methods defined here, the look-up by id is the one clients can call. The others take
    // a connection pointer, which a caller inside the server has to supply.
    t.Publish("BuscarPassagemConfirmacaoPorID", &TServicoPassagem::BuscarPassagemConfirmacaoPorID, {"MSGPA50_Id"}).Reads();
}

// Builds one statement from a column list shared by insert and update, binds the record by rules
// that differ between the two, executes it and then writes the history. No transaction is opened
// here, so the row and its history stand or fall together only if the caller holds one on Conexao.
// Passagem_Id is assigned after the statement succeeds; on failure it keeps the caller's value.
void TServicoPassagem::GravarMSGP50(TMSGPA50& MSGP50, THistoricoPassagem& Historico, int32_t& Passagem_Id,
                             platform::Connection* Conexao) {
    try {
        if (!Conexao) throw platform::Exception("Conexão não informada.");
        // This changes the caller's record, not a copy, so the caller sees both fields empty
        // afterwards. It must come before the binding below, where an empty Poltrona also decides
        // the NULLs of other columns.
        if (MSGP50.Poltrona == "00") {
            MSGP50.Linha.clear();
            MSGP50.Poltrona.clear();
        }
        const TMSGPA50& m = MSGP50;
        // Any nonzero Id counts as an existing row. A record from CarregarPassagemConfirmacao
        // therefore leads to an update when the ticket was found and to an insert when it was not.
        const bool atualizar = m.Id != 0;
        platform::Query q(Conexao);
        // INSERT ... SET and UPDATE ... SET accept the same assignment list, so one text serves
        // both. Each name added here needs its parameter bound below, for both cases.
        const char* colunas =
            "Codigo = :Codigo, Empresa = :Empresa, Modelo = :Modelo, Serie = :Serie, Bilhete = :Bilhete, "
            "Venda = :Venda, Hora = :Hora, Saida = :Saida, Viagem = :Viagem, HorInic = :HorInic, "
            "HorPart = :HorPart, CodLin = :CodLin, Linha = :Linha, Sentido = :Sentido, Categ = :Categ, "
            "Poltrona = :Poltrona, CodOrig = :CodOrig, CodDes = :CodDes, CodEmb = :CodEmb, Desemb = :Desemb, "
            "Tarifa = :Tarifa, Seguro = :Seguro, TaxaEmb = :TaxaEmb, Balsa = :Balsa, Pedagio = :Pedagio, "
            "ExcBag = :ExcBag, CodAgExt = :CodAgExt, Agencia = :Agencia, TipoBilh = :TipoBilh, "
            "SitBilh = :SitBilh, Tipo = :Tipo, TipLin = :TipLin, NomePass = :NomePass, NumDoc = :NumDoc, "
            "OrgExp = :OrgExp, Desconto = :Desconto, Class = :Class, TipoSI = :TipoSI, OpDigit = :OpDigit, "
            "DataDigit = :DataDigit, CodOAg = :CodOAg, NumRmd = :NumRmd, SerieRmd = :SerieRmd, "
            "ModRmd = :ModRmd, Fone = :Fone, NumReq = :NumReq, OExpReq = :OExpReq, CidOri = :CidOri, "
            "Acres = :Acres, TipVenda = :TipVenda, OperConf = :OperConf, Operador = :Operador, "
            "CatViag = :CatViag, MotViag = :MotViag";
        q.SetSQL(atualizar ? std::string("UPDATE darod.msgpa50 SET ") + colunas + " WHERE Id = :Id"
                           : std::string("INSERT INTO DaROD.MSGPA50 SET ") + colunas);
        Texto(q, "Codigo", m.Codigo);
        TextoOuNulo(q, "Empresa", m.Empresa, m.Empresa.empty());
        // Modelo and Serie are padded here, but Bilhete is written as it comes. The look-up by
        // form key searches for ten characters filled with zeros, so the record must already hold
        // the number in that form to be found again.
        Texto(q, "Modelo", PadLeft(m.Modelo, 10, U' '));
        Texto(q, "Serie", PadLeft(m.Serie, 5, U' '));
        Texto(q, "Bilhete", m.Bilhete);
        // These three flags stand for "no sale date", "no departure" and "no seat", and they also
        // steer columns other than their own.
        const bool semVenda = m.Venda.Value == 0;
        const bool semSaida = m.Saida.Value == 0;
        const bool semPoltrona = m.Poltrona.empty();
        Data(q, "Venda", m.Venda, atualizar && semVenda);
        // The sale time depends on the sale date rather than on itself: an insert without Venda
        // stores NULL, while an update writes Hora in either case.
        Hora(q, "Hora", m.Hora, !atualizar && semVenda);
        Data(q, "Saida", m.Saida, semSaida);
        TextoOuNulo(q, "Viagem", platform::FormatDateTime("yyyy-mm-dd", m.Viagem), m.Viagem.Value == 0);
        // On an insert the trip times follow the seat, on an update the departure date. A new
        // ticket with Poltrona "00" and a Saida gets NULL in HorInic and HorPart although Saida is
        // written; an update of the same record writes both times.
        Hora(q, "HorInic", m.HorInic, atualizar ? semSaida : semPoltrona);
        Hora(q, "HorPart", m.HorPart, atualizar ? semSaida : semPoltrona);
        Texto(q, "CodLin", m.CodLin);
        // An insert also drops the line when there is no seat, even if Linha is filled in. An
        // update looks at Linha alone.
        TextoOuNulo(q, "Linha", m.Linha, atualizar ? m.Linha.empty() : (m.Linha.empty() || semPoltrona));
        Texto(q, "Sentido", m.Sentido);
        Texto(q, "Categ", m.Categ);
        TextoOuNulo(q, "Poltrona", m.Poltrona, semPoltrona);
        Texto(q, "CodOrig", m.CodOrig);
        Texto(q, "CodDes", m.CodDes);
        Texto(q, "CodEmb", m.CodEmb);
        Texto(q, "Desemb", m.Desemb);
        // The fare is the one amount rounded here, to two decimals: 45.678 is stored as 45.68. The
        // other amounts are bound as the record holds them.
        Valor(q, "Tarifa", RoundTo(m.Tarifa, -2));
        Valor(q, "Seguro", m.Seguro);
        Valor(q, "TaxaEmb", m.TaxaEmb);
        Valor(q, "Balsa", m.Balsa);
        Valor(q, "Pedagio", m.Pedagio);
        Valor(q, "ExcBag", m.ExcBag);
        Texto(q, "CodAgExt", m.CodAgExt);
        // From here on, a rule beginning with !atualizar gives NULL on an insert only. An update
        // writes an empty string instead, so emptying such a field in the record empties the
        // column without making it NULL.
        TextoOuNulo(q, "Agencia", m.Agencia, !atualizar && m.Agencia.empty());
        Texto(q, "TipoBilh", m.TipoBilh);
        Texto(q, "SitBilh", m.SitBilh);
        TextoOuNulo(q, "Tipo", m.Tipo, !atualizar && m.Tipo.empty());
        Texto(q, "TipLin", m.TipLin);
        Texto(q, "NomePass", m.NomePass);
        Texto(q, "NumDoc", m.NumDoc);
        Texto(q, "OrgExp", m.OrgExp);
        Valor(q, "Desconto", m.Desconto);
        Texto(q, "Class", m.Classe);
        Texto(q, "TipoSI", m.TipoSI);
        TextoOuNulo(q, "OpDigit", m.OpDigit, m.OpDigit.empty());
        // On an update the typing date goes with the typist: an empty OpDigit sets DataDigit to
        // NULL even when the record has a date. An insert looks at the date alone.
        Data(q, "DataDigit", m.DataDigit, atualizar ? m.OpDigit.empty() : m.DataDigit.Value == 0);
        TextoOuNulo(q, "CodOAg", m.CodOAg, !atualizar && m.CodOAg.empty());
        // A new ticket gets NULL in the three Rmd columns, OExpReq and CidOri whatever the record
        // holds. Those values can only be stored by a later update.
        TextoOuNulo(q, "NumRmd", m.NumRMD, !atualizar);
        TextoOuNulo(q, "SerieRmd", m.SerieRMD, !atualizar);
        TextoOuNulo(q, "ModRmd", m.ModRMD, !atualizar);
        Texto(q, "Fone", m.Fone);
        TextoOuNulo(q, "NumReq", m.NumReq, !atualizar && m.NumReq.empty());
        TextoOuNulo(q, "OExpReq", m.OExpReq, !atualizar);
        TextoOuNulo(q, "CidOri", m.CidOri, !atualizar);
        Valor(q, "Acres", m.Acres);
        // An empty sale type becomes "1" on an insert. An update stores the empty text as it is.
        Texto(q, "TipVenda", !atualizar && m.TipVenda.empty() ? std::string("1") : m.TipVenda);
        TextoOuNulo(q, "OperConf", m.OpConfir, !atualizar && m.OpConfir.empty());
        Texto(q, "Operador", m.Operador);
        TextoOuNulo(q, "CatViag", m.CatViag, !atualizar && m.CatViag.empty());
        q.ParamByName("MotViag").SetAsInteger(m.MotViag);
        // The :Id parameter exists only in the UPDATE text, so it is bound only there.
        if (atualizar) q.ParamByName("Id").SetAsInteger(m.Id);
        try {
            q.ExecSQL();
        } catch (const std::exception& e) {
            // A lost lock goes up as it is: the recording's round runs again.
            if (platform::IsLockConflict(e)) throw;
            // The exception's class name is put into the text because the exception raised below
            // is a plain platform::Exception, which no longer carries the original type.
            const std::string texto =
                "Erro na classe: " + platform::ClassNameOf(e) + "\r\nErro: " + platform::MessageOf(e);
            VelumarServidor->InserirLog(texto);
            throw platform::Exception(texto);
        }
        if (atualizar) {
            Passagem_Id = m.Id;
            Historico.Passagem_Id = m.Id;
            GravarHistoricoOperacao(*Conexao, Historico);
        } else {
            // The id has to be read before GravarHistoricoOperacao runs on the same connection,
            // since an insert made there could replace the last generated id.
            Passagem_Id = int32_t(Conexao->LastInsertId());
            if (!m.OpConfir.empty() || !m.TrocaTitularidade_Usuario.empty()) {
                Historico.Passagem_Id = Passagem_Id;
                GravarHistoricoOperacao(*Conexao, Historico);
            }
        }
    } catch (const std::exception& e) {
        const std::string msg = platform::MessageOf(e);
        // A failed statement reaches this handler after the inner one has logged it, so it leaves
        // two log entries. A lock conflict, a missing connection or a failing history write is
        // logged here alone.
        VelumarServidor->InserirLog("Erro ao gravar passagem: " + msg);
        // A lock conflict must keep its own exception type, or IsLockConflict would no longer
        // recognise it further up and the round would not be repeated.
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception(msg);
    }
}

// A missing connection or a failed query is raised to the caller without being logged here, unlike
// in CarregarPassagemConfirmacao.
platform::Variant TServicoPassagem::BuscarPassagemEmpresa(const std::string& Empresa, const std::string& Modelo,
                                                   const std::string& Serie, const std::string& Bilhete,
                                                   platform::Connection* Conexao) {
    if (!Conexao) throw platform::Exception("Conexão não informada.");
    platform::Query q(Conexao);
    AbrirPassagemEmpresa(q, Empresa, Modelo, Serie, Bilhete);
    return VelumarServidor->ResultOleVariantQuery(q);
}

std::unique_ptr<TMSGPA50> TServicoPassagem::CarregarPassagemConfirmacao(const std::string& Empresa,
                                                                        const std::string& Modelo,
                                                                        const std::string& Serie,
                                                                        const std::string& Bilhete,
                                                                        platform::Connection* Conexao) {
    auto r = std::make_unique<TMSGPA50>();
    try {
        if (!Conexao) throw platform::Exception("Conexão não informada.");
        platform::Query q(Conexao);
        AbrirPassagemEmpresa(q, Empresa, Modelo, Serie, Bilhete);
        if (q.Eof()) {
            // Id 0 is the "not found" answer. Passed on to GravarMSGP50, such a record inserts a
            // new row.
            r->Id = 0;
            return r;
        }
        auto s = [&](const char* c) { return q.FieldByName(c).AsString(); };
        auto v = [&](const char* c) { return q.FieldByName(c).AsCurrency(); };
        // A NULL date becomes a default TDateTime without its value being read; the time reader
        // below does the same and also strips any date part.
        auto d = [&](const char* c) { return q.FieldByName(c).IsNull() ? TDateTime() : q.FieldByName(c).AsDateTime(); };
        auto t = [&](const char* c) {
            return q.FieldByName(c).IsNull() ? TDateTime() : platform::TimeOf(q.FieldByName(c).AsDateTime());
        };
        TMSGPA50& m = *r;
        m.Id = q.FieldByName("Id").AsInteger();
        m.Codigo = s("Codigo");
        m.Empresa = s("Empresa");
        m.Modelo = s("Modelo");
        m.Serie = s("Serie");
        m.Bilhete = s("Bilhete");
        m.CodLin = s("CodLin");
        m.Linha = s("Linha");
        m.Sentido = s("Sentido");
        m.Categ = s("Categ");
        m.Venda = d("Venda");
        m.Hora = t("Hora");
        m.Saida = d("Saida");
        m.Viagem = d("Viagem");
        m.HorInic = t("HorInic");
        m.HorPart = t("HorPart");
        m.CodOrig = s("CodOrig");
        m.CodDes = s("CodDes");
        m.CodEmb = s("CodEmb");
        m.Desemb = s("Desemb");
        m.Poltrona = s("Poltrona");
        m.Tarifa = v("Tarifa");
        m.Seguro = v("Seguro");
        m.TaxaEmb = v("TaxaEmb");
        m.Pedagio = v("Pedagio");
        m.Balsa = v("Balsa");
        m.SitBilh = s("SitBilh");
        m.NomePass = s("NomePass");
        m.NumDoc = s("NumDoc");
        m.OrgExp = s("OrgExp");
        m.Fone = s("Fone");
        m.Operador = s("Operador");
        m.CodOAg = s("CodOAg");
        // The column is OperConf and the record field OpConfir. GravarMSGP50 tests this field on
        // an insert to decide whether a history entry is written.
        m.OpConfir = s("OperConf");
        m.NumRMD = s("NumRmd");
        m.ModRMD = s("ModRmd");
        m.SerieRMD = s("SerieRmd");
        m.TipLin = s("TipLin");
        m.Classe = s("Class");
        m.TipoSI = s("TipoSI");
        m.NumReq = s("NumReq");
        m.TipoBilh = s("TipoBilh");
        m.TipVenda = s("TipVenda");
        m.Tipo = s("Tipo");
        m.CodAgExt = s("CodAgExt");
        m.Agencia = s("Agencia");
        // Kept so that an update written from a loaded record does not clear them.
        m.Desconto = v("Desconto");
        m.Acres = v("Acres");
        m.OExpReq = s("OExpReq");
        m.CidOri = s("CidOri");
        m.CatViag = s("CatViag");
        m.OpDigit = s("OpDigit");
        m.DataDigit = d("DataDigit");
        // These fields come from the complement row. GravarMSGP50 does not write them, so changing
        // them in the record and saving the ticket row has no effect on the complement.
        m.IntermediacaoValor = v("IntermediacaoValor");
        m.IntermediacaoPercentagem = v("IntermediacaoPercentagem");
        m.TaxaServicoValor = v("TaxaServicoValor");
        m.TaxaServicoPercentagem = v("TaxaServicoPercentagem");
        m.Pessoa_Id = q.FieldByName("Pessoa_Id").AsInteger();
        m.Passageiro_Id = q.FieldByName("Passageiro_Id").AsInteger();
        const int32_t vinculada = q.FieldByName("PassagemVinculada_Id").AsInteger();
        // Only a positive id counts as a link, so callers can test for 0 alone.
        m.PassagemVinculada_Id = vinculada > 0 ? vinculada : 0;
        // GravarMSGP50 binds MotViag as an integer with no NULL case, so a missing reason is held
        // as 0.
        m.MotViag = q.FieldByName("MotViag").IsNull() ? 0 : q.FieldByName("MotViag").AsInteger();
        m.ExcBag = Currency();
        return r;
    } catch (const std::exception& e) {
        // The rethrow below passes on the original exception, so a lock conflict is still
        // recognisable to the caller.
        VelumarServidor->InserirLog("1149 CarregarPassagemConfirmacao - " + platform::MessageOf(e) + " " +
                                    platform::ClassNameOf(e));
        // A half-read record with Id 0 made the recording routes insert a second row for a
        // form that already has one: the caller gets the failure instead.
        throw;
    }
}

// Reads on the service's write connection, so it also sees a ticket that this connection has
// written and not yet committed.
platform::Variant TServicoPassagem::BuscarPassagemConfirmacaoPorID(const std::string& MSGPA50_Id) {
    // Only a whole number is an id: any other text finds nothing without reaching the database.
    if (!SomenteDigitos(MSGPA50_Id)) return platform::Variant::Null();
    platform::Query q(&gravacao_);
    q.SetSQL(
        "SELECT Id, Codigo, Modelo, Serie, Bilhete, Empresa, CodLin, Linha, Sentido, Categ, Venda, Hora, Saida, "
        "HorInic, Viagem, HorPart, CodOrig, CodDes, CodEmb, Desemb, Poltrona, Tarifa, Seguro, TaxaEmb, Pedagio, "
        "Balsa, ExcBag, TipVenda, CodAgExt, TipoBilh, SitBilh, NomePass, NumDoc, OrgExp, Fone, Operador, CodOAg, "
        "OperConf, ModRmd, SerieRmd, NumRmd, TipLin, Class, TipoSI, NumReq, MotViag "
        "FROM DaRod.MSGPA50 WHERE Id = :Id");
    // The check above guarantees that this conversion succeeds; leading zeros do no harm, as
    // "00042" gives 42.
    q.ParamByName("Id").SetAsInteger(std::stoi(MSGPA50_Id));
    // The query is handed over unopened, whereas BuscarPassagemEmpresa passes one that is already
    // open.
    return VelumarServidor->ResultOleVariantMasterQuery(q);
}
