// uSMAgenciaListaViagem: the lists a stop prints before a bus leaves: the trip's parcels and
// its passengers seat by seat, empty seats included (see uSMAgencia.h).
#include "agency/uFiltroFechamento.h"
#include "agency/uRelatorioViagem.h"
#include "agency/uSMAgencia.h"
#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "host/uContextoChamada.h"
#include "host/uPrincipal.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/db/Query.h"

using platform::FieldType;
using platform::Variant;
namespace rv = agencia::viagem;

namespace {

// Seats a list shows even when no ticket reaches them.
constexpr int32_t kPoltronasDaLista = 44;

// The request behind both passenger lists. OpcoesComuns fills the part they share and
// RelatorioListaPassageirosNew adds the rest, so the defaults here are what the older list runs
// with.
struct OpcoesLista {
    std::string Agencia, Horario, Linha, NumeroMapa, Carro, MotoristaCodigo, MotoristaNome;
    platform::TDateTime DataSaida;
    int32_t Sentido = 0, UsuarioSeccionamento_Id = 0;
    bool SomenteEmbarque = false, SomenteNoOnibus = false, MostrarReservas = false, MostrarPassagemEstadual = false,
         AgenciaEmitente = false, ImprimeTarifa = false, ImprimeTelefone = true, CodigoEmbarqueDestino = false,
         MostrarOrigemDestino = false, MostrarTiposDePassagens = false;
    bool Nova = false;  // the successor layout and its rules
};

// The trip of the list as the seat map and prefixes know it.
struct ViagemDaLista {
    // Stays 0 in the older layout, which does not look for it, and when no trip matches.
    int32_t Id = 0;
    // Where the seat numbering of the list begins. It remains 1 unless the trip's seat map gives a
    // lowest number.
    int32_t PrimeiraPoltrona = 1;
    std::string Prefixo;
};

// Returns the prefix text for both layouts, and the trip's Id and first seat just for the newer
// one. The older layout takes the line's first prefix, preferring PrefixoANTT when it is not null.
// The newer one joins the prefixes that match with commas. There the regulators are compared with
// <=>, so a line without a regulator matches vehicle types without one, where a plain = would
// match nothing.
ViagemDaLista LerViagemDaLista(TContextoChamada& ctx, const OpcoesLista& o, const std::string& horaSql) {
    ViagemDaLista v;
    auto q = ctx.CriarADQueryLeitura();
    if (!o.Nova) {
        q->SetSQL("SELECT IFNULL(pl.PrefixoANTT, pl.Prefixo) AS Prefixo FROM VRK.PrefixoLinha pl JOIN VRK.Linha l ON "
                  "l.Id = pl.Linha_Id WHERE l.Codigo = :Linha ORDER BY pl.Id LIMIT 1");
        q->ParamByName("Linha").SetAsString(o.Linha);
        q->Open();
        if (!q->Eof()) v.Prefixo = q->FieldByName("Prefixo").AsString();
        return v;
    }
    // The prefixes of the vehicle types the trip sells (the seat map's, or the trip's own
    // when it sells one fare) under the line's regulator.
    q->SetSQL(
        "SELECT v.Id, (SELECT MIN(mpi.Numero) FROM VRK.MapaPoltronaItem mpi WHERE mpi.MapaPoltrona_Id = "
        "COALESCE(v.MapaPoltrona_Id, h.MapaPoltrona_Id)) AS PrimeiraPoltrona, (SELECT GROUP_CONCAT(IFNULL("
        "pl.PrefixoANTT, pl.Prefixo) ORDER BY pl.Id SEPARATOR ',') FROM VRK.PrefixoLinha pl JOIN "
        "VRK.VeiculoPoderConcedente vpc ON vpc.Id = pl.VeiculoPoderConcedente_Id WHERE pl.Linha_Id = l.Id AND "
        "vpc.PoderConcedente_Id <=> l.PoderConcedente_Id AND IF(h.VendaMultiplasTarifas = 1, vpc.TipoVeiculo_Id IN "
        "(SELECT mt.TipoVeiculo_Id FROM VRK.MapaPoltronaTipoVeiculo mt WHERE mt.MapaPoltrona_Id = "
        "COALESCE(v.MapaPoltrona_Id, h.MapaPoltrona_Id)), vpc.TipoVeiculo_Id = COALESCE(v.TipoVeiculo_Id, "
        "h.TipoVeiculo_Id))) AS Prefixo FROM VRK.Viagem v JOIN VRK.Horario h ON h.Id = v.Horario_Id JOIN VRK.Linha l "
        "ON l.Id = h.Linha_Id WHERE l.Codigo = :Linha AND v.DataSaida = :Data AND h.HoraSaidaRef = :Hora ORDER BY "
        "v.Id LIMIT 1");
    // The three values together identify the trip. The hour must be in the hh:nn:ss form made by
    // ListaPassageiros, not the text received from the caller.
    q->ParamByName("Linha").SetAsString(o.Linha);
    q->ParamByName("Data").SetAsDate(o.DataSaida);
    q->ParamByName("Hora").SetAsString(horaSql);
    q->Open();
    // A missing trip is no error: the defaults go back, and the list is still built from the
    // tickets.
    if (q->Eof()) return v;
    v.Id = q->FieldByName("Id").AsInteger();
    if (!q->FieldByName("PrimeiraPoltrona").IsNull()) v.PrimeiraPoltrona = q->FieldByName("PrimeiraPoltrona").AsInteger();
    v.Prefixo = q->FieldByName("Prefixo").AsString();
    return v;
}

// Builds the ticket query for both layouts. Some columns and the :Viagem_Id parameter exist only
// when Nova is set, so ListaPassageiros must test the same flag before it reads or binds them. The
// boarding expression is used both as CodEmb and in the join for the boarding stop's name, which
// keeps code and name in agreement.
std::string SqlPassagensDaLista(const OpcoesLista& o, const rv::Cabecalho& c) {
    // The boarding agency is the alternative one when the ticket has one (the latest).
    const std::string embarque = o.Nova ? "IFNULL(Alt.Embarque_Codigo, P.CodEmb)" : "P.CodEmb";
    // Ticket types to leave out. In the newer layout '27' is always out, and '04' and '13' come in
    // with MostrarReservas. In the older one '13' is always out and '04' comes in with the flag.
    std::string tipos = o.Nova ? (o.MostrarReservas ? "('27')" : "('27', '04', '13')")
                               : (o.MostrarReservas ? "('13')" : "('13', '04')");
    std::string sql =
        "SELECT P.Id, P.Poltrona, P.NomePass, P.TipoBilh, P.CodAgExt, " + embarque +
        " AS CodEmb, P.Desemb, P.Modelo, TIMESTAMP(P.Viagem, IFNULL(P.HorPart, '00:00:00')) AS Partida, P.Bilhete, "
        "P.Serie, P.NumDoc, P.OrgExp, P.Fone, IFNULL(P.Tarifa, 0) AS Tarifa, IFNULL(P.Tarifa, 0) + IFNULL(P.Seguro, "
        "0) AS TarifaSeguro, IFNULL(P.MotViag, 0) AS MotViag, IF(P.Linha IS NOT NULL AND P.Viagem IS NOT NULL AND "
        "P.Poltrona IS NULL, 1, 0) AS Passagem_NaoEmbarcada, " +
        std::string(rv::kEstadual) +
        " AS Estadual, SOrig.Nome AS OrigemNome, SDes.Nome AS DestinoNome, SEmb.Nome AS EmbarqueNome, SDesemb.Nome "
        "AS DesembarqueNome, SExt.Nome AS EmitenteNome, Acomp.Id AS Acompanhante_Id, Acomp.Descricao AS "
        "Acompanhante";
    if (o.Nova)
        sql += ", IFNULL((SELECT MAX(ck.Id) FROM VRK.ALPPassagemEmitida ae JOIN VRK.AlpPassagemCheckin ck ON "
               "ck.ALPPassagem_Id = ae.ALPPassagem_Id WHERE ae.MSGPA50_Id = P.Id), 0) AS TemCheckin, "
               "TIME_FORMAT(P.HorPart, '%H:%i') AS HorarioPart, VRK.Func_ViagemItemPlataforma(:Viagem_Id, SEmb.Id) "
               "AS Plataforma, TB.Descricao AS TipoBilhete_Descricao";
    sql += " FROM DaRod.MSGPA50 P" + rv::JuncaoEstados("P");
    // MAX(Id) picks a single alternative boarding per ticket. Joining the table directly would
    // repeat a passenger for each change of boarding stop.
    if (o.Nova)
        sql += "LEFT JOIN DaROD.MSGPA50EmbarqueAlternativo Alt ON Alt.Id = (SELECT MAX(a.Id) FROM "
               "DaROD.MSGPA50EmbarqueAlternativo a WHERE a.MSGPA50_Id = P.Id) LEFT JOIN VRK.TipoBilhete TB ON "
               "TB.Codigo = P.TipoBilh ";
    // The companion motive is a table of at most one row joined on 1 = 1, so each ticket carries
    // the same motive to compare its own with. LEFT JOIN keeps the tickets when no such motive
    // exists.
    sql += "LEFT JOIN VRK.Seccionamento SEmb ON SEmb.Codigo = " + embarque +
           " LEFT JOIN VRK.Seccionamento SDesemb ON SDesemb.Codigo = P.Desemb LEFT JOIN VRK.Seccionamento SExt ON "
           "SExt.Codigo = P.CodAgExt LEFT JOIN (SELECT mt.Id, mt.Descricao FROM VRK.ViagemMotivoTipo mt WHERE "
           "mt.Descricao LIKE '%Acompanhante%' ORDER BY mt.Id LIMIT 1) Acomp ON 1 = 1 "
           "WHERE P.CodLin = :Linha AND P.Saida = :Saida AND " +
           rv::CondicaoEmpresa(c, "P.Empresa") +
           " AND P.Sentido = :Sentido AND P.HorInic = :Horario AND P.SitBilh = 'N' AND IFNULL(P.TipoBilh, '') NOT IN " +
           tipos + " AND NOT (IFNULL(P.CodOAg, '') = '0007' AND P.Poltrona IS NULL) AND P.Linha IS NOT NULL";
    // The newer layout asks for a confirmed sale behind the ticket, except for the BLOQUEIOTB
    // model, which is listed without one.
    if (o.Nova)
        sql += " AND (EXISTS (SELECT 1 FROM VRK.VendaItemBPE vib JOIN VRK.Venda ve ON ve.Id = vib.Venda_Id WHERE "
               "vib.MSGPA50_Id = P.Id AND ve.Confirmada = 1) OR TRIM(P.Modelo) = 'BLOQUEIOTB')";
    // The seat walk in ListaPassageiros relies on this order to find the gaps. Tickets with a null
    // seat come first, as MySQL sorts nulls ahead in ascending order.
    return sql + " ORDER BY P.Poltrona, P.NomePass";
}

// Builds either passenger list. It checks the agency and the user's agency, reads the trip header
// and the tickets, then walks the tickets by seat, adding a blank row for each number nobody
// holds. The rest of the numbering is filled up afterwards, the rows are sorted, and the fare
// total goes on the first and last rows.
Variant ListaPassageiros(TContextoChamada& ctx, const OpcoesLista& o) {
    VerificarAgenciaDoFechamento(o.Agencia);
    VerificarPrincipalSeccionamento(o.UsuarioSeccionamento_Id);
    // Turns an hour such as 14:30 into 14:30:00, the form used for the trip and the ticket
    // queries. The sheet itself prints o.Horario as received.
    const std::string horaSql = platform::FormatDateTime("hh:nn:ss", platform::StrToTime(o.Horario));
    const rv::Cabecalho c =
        rv::LerCabecalho(ctx, o.Agencia, o.Linha, o.Sentido, o.Sentido == 1 ? "Ida" : "Volta", o.DataSaida, o.Nova);
    const ViagemDaLista viagem = LerViagemDaLista(ctx, o, horaSql);

    auto q = ctx.CriarADQueryLeitura();
    q->SetSQL(SqlPassagensDaLista(o, c));
    q->ParamByName("Linha").SetAsString(o.Linha);
    q->ParamByName("Saida").SetAsDate(o.DataSaida);
    rv::VincularEmpresa(c, *q);
    q->ParamByName("Sentido").SetAsString(std::to_string(o.Sentido));
    q->ParamByName("Horario").SetAsString(horaSql);
    // The older query has no such parameter. When no trip was found the value is 0, and the query
    // runs all the same.
    if (o.Nova) q->ParamByName("Viagem_Id").SetAsInteger(viagem.Id);
    q->Open();
    if (q->Eof()) throw platform::Exception(rv::kConsultaSemDados);
    // A reservation stays only while its departure is still ahead at the user's agency.
    const double agora = o.MostrarReservas ? rv::AgoraLocalId(ctx, o.UsuarioSeccionamento_Id).Value : 0;

    std::vector<rv::Relatorio::Campo> campos{
        {"Agencia", FieldType::String, 4},        {"Agencia_Nome", FieldType::String, 30},
        {"NumeroMapa", FieldType::String, 10},    {"Carro", FieldType::String, 5},
        {"DataSaida", FieldType::String, 10},     {"Empresa", FieldType::String, 5},
        {"Empresa_Nome", FieldType::String, 55},  {"Linha", FieldType::String, 5},
        {"Extremos", FieldType::String, 35},      {"OrigemDestino", FieldType::String, 50},
        {"Sentido", FieldType::String, 10},       {"Horario", FieldType::String, 5}};
    // Inserted between Horario and Categoria, so the columns after them stand three places further
    // on in the newer layout. Writing to these columns has to stay behind a test of o.Nova.
    if (o.Nova)
        campos.insert(campos.end(), {{"HorarioPart", FieldType::String, 5},
                                     {"Plataforma", FieldType::String, 5},
                                     {"Ocupacao", FieldType::String, 5}});
    // Prefixo is wider in the newer layout because LerViagemDaLista may join several prefixes
    // there; the older one brings a single prefix.
    campos.insert(campos.end(),
                  {{"Categoria", FieldType::String, 2},       {"Serie", FieldType::String, 5},
                   {"Bilhete", FieldType::String, 10},        {"Poltrona", FieldType::String, 2},
                   {"Passageiro", FieldType::String, 35},     {"Emitente", FieldType::String, 15},
                   {"CodEmb", FieldType::String, 4},          {"Embarque", FieldType::String, 15},
                   {"Destino", FieldType::String, 15},        {"CodDes", FieldType::String, 4},
                   {"Documento", FieldType::String, 15},      {"Obs", FieldType::String, 20},
                   {"Total", FieldType::String, 15},          {"Motorista", FieldType::String, 10},
                   {"Motorista_Nome", FieldType::String, 30}, {"Prefixo", FieldType::String, o.Nova ? 100 : 15}});
    rv::Relatorio r(campos);

    // Starts a row with what is the same for the whole trip plus the seat number, and returns its
    // index. Sold and empty seats both begin here; an empty one simply keeps the passenger columns
    // unset.
    auto linha = [&](int32_t poltrona) {
        const size_t i = r.Nova();
        r.Def(i, "Agencia", o.Agencia);
        r.Def(i, "Agencia_Nome", c.AgenciaNome);
        r.Def(i, "Empresa", c.Empresa.Codigo);
        r.Def(i, "Empresa_Nome", c.Empresa.Nome);
        r.Def(i, "Linha", o.Linha);
        r.Def(i, "Extremos", c.Extremos);
        r.Def(i, "OrigemDestino", c.OrigemDestino);
        r.Def(i, "Horario", o.Horario);
        r.Def(i, "Sentido", std::to_string(o.Sentido));
        r.Def(i, "DataSaida", rv::DataTexto(o.DataSaida));
        r.Def(i, "NumeroMapa", o.NumeroMapa);
        r.Def(i, "Carro", o.Carro);
        r.Def(i, "Poltrona", PadZerosInt(poltrona, 2));
        return i;
    };
    // Reads from the row the query stands on when it is called, so it is of use only inside the
    // loop.
    auto nome = [&](const char* campo) { return PadRight(q->FieldByName(campo).AsString(), 30); };

    int32_t I = o.Nova ? viagem.PrimeiraPoltrona : 1;
    long double total = 0;
    for (; !q->Eof(); q->Next()) {
        const std::string tipo = q->FieldByName("TipoBilh").AsString();
        // The filters come before the seat walk, so a ticket they drop leaves its seat to be
        // listed as empty. The newer layout compares the boarding stop, which may be the
        // alternative one, whereas the older compares the agency in CodAgExt.
        if (o.SomenteEmbarque &&
            q->FieldByName(o.Nova ? "CodEmb" : "CodAgExt").AsString() != o.Agencia)
            continue;
        if (o.SomenteNoOnibus) {
            const int32_t e = rv::Posicao(c.Rota, q->FieldByName("CodEmb").AsString());
            const int32_t d = rv::Posicao(c.Rota, q->FieldByName("Desemb").AsString());
            // Drops those who got off by this position and those who board after it. With c.C = 3,
            // the pairs 1 to 2, 1 to 3 and 4 to 6 go, while 1 to 5 and 3 to 5 stay.
            if ((e < c.C && c.C >= d) || c.C < e) continue;
        }
        if (o.MostrarReservas && q->FieldByName("Modelo").AsString().find("RESERVA") != std::string::npos) {
            const double partida = q->FieldByName("Partida").IsNull() ? 0 : q->FieldByName("Partida").AsDateTime().Value;
            // A departure equal to the current time is already out, and so is a null one, which
            // counts as 0.
            if (!(partida > agora)) continue;
        }
        if (!o.MostrarPassagemEstadual && q->FieldByName("Estadual").AsInteger() == 1) continue;

        const bool semPoltrona = q->FieldByName("Poltrona").IsNull();
        // A null, blank or non-numeric seat becomes 0 and is printed as seat 00.
        const int32_t S = platform::StrToIntDef(TrimStr(q->FieldByName("Poltrona").AsString()), 0);
        // Lists the numbers skipped since the last ticket. Starting at 1 with tickets for seats 3,
        // 3 and 5, the first adds blanks 1 and 2 and then seat 3.
        for (; S > I; ++I) linha(I);
        if (S < I) --I;
        const size_t i = linha(S);
        ++I;

        r.Def(i, "Prefixo", viagem.Prefixo);
        r.Def(i, "Bilhete", q->FieldByName("Bilhete").AsString());
        r.Def(i, "Serie", q->FieldByName("Serie").AsString());
        std::string passageiro = q->FieldByName("NomePass").AsString();
        // The child note takes precedence over the check-in mark, so a type '08' ticket shows no
        // asterisk even when it has a check-in.
        if (tipo == "08")
            passageiro += " / CRIANÇA LEI 2521";
        else if (o.Nova && q->FieldByName("TemCheckin").AsInteger() != 0)
            passageiro = "* " + passageiro;
        r.Def(i, "Passageiro", passageiro);
        r.Def(i, "Motorista", o.MotoristaCodigo);
        r.Def(i, "Motorista_Nome", o.MotoristaNome);
        r.Def(i, "Emitente", o.AgenciaEmitente ? nome("EmitenteNome") : Spaces(15));
        const bool origemDestino = o.Nova && o.MostrarOrigemDestino;
        // The newer layout prints origin and destination names when asked, otherwise boarding and
        // alighting names. The older one always pairs the boarding name with the destination name.
        r.Def(i, "Embarque", nome(origemDestino ? "OrigemNome" : "EmbarqueNome"));
        r.Def(i, "Destino", nome(origemDestino || !o.Nova ? "DestinoNome" : "DesembarqueNome"));
        r.Def(i, "Documento", q->FieldByName("NumDoc").AsString() + "- " + q->FieldByName("OrgExp").AsString());
        r.Def(i, "CodEmb", o.CodigoEmbarqueDestino ? q->FieldByName("CodEmb").AsString() : Spaces(4));
        r.Def(i, "CodDes", o.CodigoEmbarqueDestino ? q->FieldByName("Desemb").AsString() : Spaces(4));
        if (o.Nova) {
            // Set on ticket rows alone; on blank seats the column stays unset, which tells the two
            // apart.
            r.Def(i, "Ocupacao", "0");
            r.Def(i, "Plataforma", q->FieldByName("Plataforma").AsString());
            r.Def(i, "HorarioPart", q->FieldByName("HorarioPart").AsString());
        }

        // The note has room for one kind of text, chosen in this order: fare, ticket type, not
        // boarded, phone. Asking for fares therefore switches the ticket types off.
        const bool soTipos = o.Nova && !o.ImprimeTarifa && o.MostrarTiposDePassagens;
        std::string obs;
        if (o.ImprimeTarifa) {
            const long double valor = q->FieldByName("TarifaSeguro").AsFloat();
            obs = FormatMoney(valor, 12);
            // Only this branch adds to the total, so a list printed without fares shows a total of
            // zero.
            total += valor;
        } else if (soTipos) {
            obs = q->FieldByName("TipoBilhete_Descricao").AsString();
            if (q->FieldByName("Tarifa").AsFloat() == 0 && (tipo == "10" || tipo == "11")) obs += " GRATUITO";
        } else if ((tipo == "11" && semPoltrona) || q->FieldByName("Passagem_NaoEmbarcada").AsInteger() == 1) {
            obs = "Não embarcou";
        } else if (!o.Nova || o.ImprimeTelefone) {
            obs = q->FieldByName("Fone").AsString();
        }
        // For type '06' without a motive, a phone of 5555 becomes "5555 Def.", and an empty note
        // becomes "Passe deficiente". The companion motive replaces the note altogether, even a
        // fare, which has by then been added to the total. Other motives leave the note as it is.
        if (!soTipos && tipo == "06") {
            const int32_t motivo = q->FieldByName("MotViag").AsInteger();
            if (motivo == 0)
                obs = obs.empty() ? "Passe deficiente" : obs + " Def.";
            else if (!q->FieldByName("Acompanhante_Id").IsNull() &&
                     motivo == q->FieldByName("Acompanhante_Id").AsInteger())
                obs = q->FieldByName("Acompanhante").AsString() + " do Def.";
        }
        r.Def(i, "Obs", obs);
    }
    // Tickets were found, but the filters dropped each of them. Without this stop, the writes to
    // row 0 and to the last row below would have no row to go to.
    if (r.Linhas() == 0) throw platform::Exception(rv::kConsultaSemDados);
    if (I <= kPoltronasDaLista && I != 1)
        for (; I <= kPoltronasDaLista; ++I) {
            const size_t i = linha(I);
            r.Def(i, "Motorista", o.MotoristaCodigo);
            r.Def(i, "Motorista_Nome", o.MotoristaNome);
        }
    // Sorting as text works because linha pads the number to two digits; unpadded, 9 would come
    // after 10. It has to come before the total is written, as the first and last rows are known
    // only after it.
    r.OrdenarPorTexto("Poltrona");
    const std::string textoTotal = FormatMoney(total, 12);
    r.Def(0, "Total", textoTotal);
    r.Def(r.Linhas() - 1, "Total", textoTotal);
    return r.Pacote();
}

}  // namespace

// Prints one row for each parcel that LerViagemDeEncomendas returns, with sender and recipient.
// Unlike RelatorioEstatisticaEncomendas, it does not filter by route position, and it makes no
// check of its own for an empty list.
Variant TSMAgencia::RelatorioListaEncomendas(const std::string& AgenciaEmitente_Codigo,
                                             const std::string& Linha_Codigo, const std::string& Sentido,
                                             const std::string& Horario, TDateTime DataSaida,
                                             bool SomenteDestaAgencia) {
    const rv::ViagemDeEncomendas v = rv::LerViagemDeEncomendas(ContextoDe(*this), AgenciaEmitente_Codigo, Linha_Codigo,
                                                               Sentido, Horario, DataSaida, SomenteDestaAgencia);

    rv::Relatorio r({{"Encomenda", FieldType::String, 10},        {"Linha", FieldType::String, 80},
                     {"Empresa", FieldType::String, 100},         {"DataHora", FieldType::String, 15},
                     {"RemetenteNome", FieldType::String, 50},    {"RemetenteDoc", FieldType::String, 15},
                     {"DestinatarioNome", FieldType::String, 50}, {"OrigemXDestino", FieldType::String, 50},
                     {"Qtd", FieldType::String, 15},              {"Total", FieldType::String, 15},
                     {"Horario", FieldType::String, 5},           {"Agencia", FieldType::String, 15},
                     {"Agencia_Nome", FieldType::String, 50},     {"Empresa_Nome", FieldType::String, 50},
                     {"Extremos", FieldType::String, 50},         {"Sentido", FieldType::String, 15},
                     {"DestinoEncomenda", FieldType::String, 80}});
    for (const rv::Encomenda& e : v.Encomendas) {
        const size_t i = r.Nova();
        rv::LinhaDeEncomenda(r, i, v.C, e, AgenciaEmitente_Codigo, Linha_Codigo);
        r.Def(i, "RemetenteNome", e.Nome);
        r.Def(i, "RemetenteDoc", e.Doc);
        r.Def(i, "DestinatarioNome", e.Destinatario);
        // Despite the column's name, this is a running number: the third row shows 3, so the last
        // row shows how many parcels are listed.
        r.Def(i, "Total", FormatInteger(int32_t(i + 1)));
        r.Def(i, "Sentido", Sentido);
    }
    return r.Pacote();
}

namespace {
// Gathers the arguments common to both lists. Several neighbours share a type, above all the row
// of booleans, so two swapped arguments in a call would compile and quietly change the list. Nova
// and the options of the newer layout keep their defaults.
OpcoesLista OpcoesComuns(const std::string& agencia, const std::string& horario, platform::TDateTime data,
                         const std::string& linha, int32_t sentido, const std::string& mapa, const std::string& carro,
                         const std::string& motoristaCodigo, const std::string& motoristaNome, bool somenteEmbarque,
                         bool somenteNoOnibus, bool mostrarReservas, bool mostrarEstadual, bool agenciaEmitente,
                         bool imprimeTarifa, bool codigoEmbarqueDestino, int32_t usuarioSeccionamento) {
    OpcoesLista o;
    o.Agencia = agencia;
    o.Horario = horario;
    o.DataSaida = data;
    o.Linha = linha;
    o.Sentido = sentido;
    o.NumeroMapa = mapa;
    o.Carro = carro;
    o.MotoristaCodigo = motoristaCodigo;
    o.MotoristaNome = motoristaNome;
    o.SomenteEmbarque = somenteEmbarque;
    o.SomenteNoOnibus = somenteNoOnibus;
    o.MostrarReservas = mostrarReservas;
    o.MostrarPassagemEstadual = mostrarEstadual;
    o.AgenciaEmitente = agenciaEmitente;
    o.ImprimeTarifa = imprimeTarifa;
    o.CodigoEmbarqueDestino = codigoEmbarqueDestino;
    o.UsuarioSeccionamento_Id = usuarioSeccionamento;
    return o;
}
}  // namespace

// The older layout. Nova stays false, which selects the simple prefix lookup, a numbering that
// starts at 1 and the phone as the ordinary note.
Variant TSMAgencia::RelatorioListaPassageiros(
    const std::string& AgenciaEmitente_Codigo, const std::string& Horario, TDateTime DataSaida,
    const std::string& Linha_Codigo, int32_t Sentido, const std::string& NumeroMapa, const std::string& Carro,
    const std::string& Motorista_Codigo, const std::string& Motorista_Nome, bool SomenteEmbarque,
    bool SomenteNoOnibus, bool MostrarReservas, bool MostrarPassagemEstadual, bool AgenciaEmitente,
    bool ImprimeTarifa, bool CodigoEmbarqueDestino, int32_t UsuarioSeccionamento_Id) {
    return ListaPassageiros(ContextoDe(*this),
                            OpcoesComuns(AgenciaEmitente_Codigo, Horario, DataSaida, Linha_Codigo, Sentido, NumeroMapa,
                                         Carro, Motorista_Codigo, Motorista_Nome, SomenteEmbarque, SomenteNoOnibus,
                                         MostrarReservas, MostrarPassagemEstadual, AgenciaEmitente, ImprimeTarifa,
                                         CodigoEmbarqueDestino, UsuarioSeccionamento_Id));
}

// The newer layout, produced by the same ListaPassageiros. Compared with the older call it has
// three more options: phone, origin and destination names, and ticket types.
Variant TSMAgencia::RelatorioListaPassageirosNew(
    const std::string& AgenciaEmitente_Codigo, const std::string& Horario, TDateTime DataSaida,
    const std::string& Linha_Codigo, int32_t Sentido, const std::string& NumeroMapa, const std::string& Carro,
    const std::string& Motorista_Codigo, const std::string& Motorista_Nome, bool SomenteEmbarque,
    bool SomenteNoOnibus, bool MostrarReservas, bool MostrarPassagemEstadual, bool AgenciaEmitente,
    bool ImprimeTarifa, bool ImprimeTelefone, bool CodigoEmbarqueDestino, bool MostrarOrigemDestino,
    bool MostrarTiposDePassagens, int32_t UsuarioSeccionamento_Id) {
    OpcoesLista o = OpcoesComuns(AgenciaEmitente_Codigo, Horario, DataSaida, Linha_Codigo, Sentido, NumeroMapa, Carro,
                                 Motorista_Codigo, Motorista_Nome, SomenteEmbarque, SomenteNoOnibus, MostrarReservas,
                                 MostrarPassagemEstadual, AgenciaEmitente, ImprimeTarifa, CodigoEmbarqueDestino,
                                 UsuarioSeccionamento_Id);
    // This flag switches the query, the columns, the first seat and the rules for notes together.
    // The three options set after it take effect only when it is true.
    o.Nova = true;
    o.ImprimeTelefone = ImprimeTelefone;
    o.MostrarOrigemDestino = MostrarOrigemDestino;
    o.MostrarTiposDePassagens = MostrarTiposDePassagens;
    return ListaPassageiros(ContextoDe(*this), o);
}
