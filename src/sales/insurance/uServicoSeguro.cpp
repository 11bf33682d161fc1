// uServicoSeguro: travel insurance of an insurance voucher (a "VOUCHER" ticket of type
// "27" tied to the travel ticket by a type-11 link). Two insurers: a stock of pre-numbered
// certificates per company, or the outside insurer's API, which registers the passenger
// and answers its own ticket and policy link. Also the print and display queries, the
// removal of an insurance voucher, the logs of the insurer calls and the publication of
// it all on the sales module.
//
// The recorders run inside their caller's transaction on the session's write connection.
// A certificate is taken under the unique key of SeguroViagemPassagem's certificate column:
// a client that loses the race for one gets a duplicate key and tries the next, so two
// clients never share a certificate. The API registration happens inside the caller's
// transaction because its reply is written with the voucher and a refusal must fail the
// sale; an acceptance cannot be undone at the insurer, so it is written to the service
// log (operation, voucher, insurer ticket: never the CPF or the token) for reconciliation
// when the caller later rolls back.
#include <chrono>
#include <cstdint>
#include <random>
#include <string>

#include <boost/json.hpp>

#include "base/KaUtils.h"
#include "host/uConfigLocal.h"
#include "host/uDonoVenda.h"
#include "host/uLogArquivo.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/net/HttpClient.h"
#include "platform/packet/DataPacket.h"
#include "sales/insurance/uRespostaSeguradora.h"
#include "sales/insurance/uServicoSeguro.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasTransacao.h"
#include "sales/queries/uConsultasRegrasVenda.h"

namespace json = boost::json;

namespace {

using platform::Currency;

// A version-7 UUID (RFC 9562): 48 bits of Unix milliseconds, version, 74 random bits.
std::string NovoUUIDv7() {
    // The engine changes its state on each draw and is not made for sharing, so every thread keeps
    // its own copy and no lock is needed. It is seeded once, the first time a thread asks for an
    // id.
    thread_local std::mt19937_64 gerador{std::random_device{}()};
    // The time must come from the system clock, since a version-7 id counts milliseconds from the
    // Unix epoch; a steady clock has an arbitrary start.
    const uint64_t ms = uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
    uint8_t b[16];
    // Writes the low 48 bits of the time with the highest byte first: i = 0 shifts by 40 and i = 5
    // shifts by 0, so 0x0123456789AB becomes 01 23 45 67 89 AB. This order makes ids of different
    // milliseconds sort by time, also as text.
    for (int i = 0; i < 6; ++i) b[i] = uint8_t(ms >> (8 * (5 - i)));
    const uint64_t r1 = gerador(), r2 = gerador();
    // Bytes 6 to 10 come from r1 with shifts 48, 56, 0, 8 and 16; bytes 11 to 15 come from r2 with
    // shifts 24, 32, 40, 48 and 56. No byte of either draw is used twice.
    for (int i = 6; i < 16; ++i) b[i] = uint8_t((i < 11 ? r1 : r2) >> (8 * (i % 8)));
    // The fixed bits go in after the random fill, which would overwrite them. The high half of
    // byte 6 becomes the version and the low half stays random: 0xC5 turns into 0x75.
    b[6] = uint8_t(0x70 | (b[6] & 0x0F));
    // The top two bits become binary 10, the variant, and the other six stay random: 0xC5 turns
    // into 0x85. The first digit of the fourth group is therefore 8, 9, a or b.
    b[8] = uint8_t(0x80 | (b[8] & 0x3F));
    static const char* hex = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 16; ++i) {
        // A dash before bytes 4, 6, 8 and 10 gives groups of 8, 4, 4, 4 and 12 digits, 36
        // characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
        s += hex[b[i] >> 4];
        s += hex[b[i] & 0x0F];
    }
    return s;
}

// The settings every insurer and sales-API call shares.
platform::net::HttpClient ClienteSeguro() {
    platform::net::HttpClient h;
    // Both limits are in milliseconds, so 60000 is one minute. GravarSeguroViagemVaiSeguro waits
    // for its reply inside the caller's transaction, so raising them also lengthens the time that
    // transaction's row locks can be held.
    h.ConnectTimeoutMs = 60000;
    h.TimeoutMs = 60000;
    // Redirects are followed; the client leaves the key and token out of a hop to another host.
    h.FollowRedirects = true;
    return h;
}

const char* const kContentType = "application/json; charset=utf-8";

// BPeTipoAmbiente 2 selects the homologation address and any other value the production one. The
// caller appends its path with no separator, so the configured address has to end with a slash. A
// blank parameter throws, naming the parameter to fill in.
std::string BaseAPIv4() {
    if (ParametroGlobal().AsInteger("BPeTipoAmbiente") == 2) {
        const std::string base = platform::Trim(ParametroGlobal().AsString("APIv4URLHomologacao"));
        if (base.empty())
            throw platform::Exception(
                "Parâmetro não configurado para geração do QRCode Homologação: APIv4URLHomologacao");
        return base;
    }
    const std::string base = platform::Trim(ParametroGlobal().AsString("APIv4URL"));
    if (base.empty())
        throw platform::Exception("Parâmetro não configurado para geração do QRCode Produção: APIv4URL");
    return base;
}

// One member of the sales API's answer at a path; "" on any failure, written to the
// QR-code log as the sales API's callers always have.
std::string LerAPIv4(const std::string& caminho, const char* membro) {
    try {
        // The address is resolved inside the try, so that a missing parameter also ends as "" with
        // its message in the log, like a network failure, and does not break the caller.
        const std::string base = BaseAPIv4();
        platform::net::HttpRequest r;
        r.Method = platform::net::HttpMethod::Get;
        r.Url = base + caminho;
        r.Headers = {{"Authorization", ConfigLocal().GetSChaveAPIv4()}, {"Content-Type", kContentType}};
        const auto resp = ClienteSeguro().Send(std::move(r));
        if (!resp.Ok()) {
            VelumarServidor->LogTXT("HTTP Error: " + std::to_string(resp.StatusCode) + " " + resp.StatusText,
                                    "log\\QRCode.txt");
            return "";
        }
        const json::value v = platform::net::ParseJsonBody(resp);
        const json::object* o = v.if_object();
        // The answer must be an object and the member a string; a number, a null or an absent
        // member gives "". This case adds no line to the log, because the call itself succeeded.
        const json::value* m = o ? o->if_contains(membro) : nullptr;
        if (!m || !m->is_string()) return "";
        return std::string(m->as_string());
    } catch (const platform::net::HttpError& e) {
        // This handler stays ahead of the general one below so that timeouts and connection errors
        // get their own texts. The inner try keeps a failing log write from escaping, since
        // callers count on "" and not on an exception.
        try {
            if (e.Kind() == platform::net::HttpErrorKind::Timeout)
                VelumarServidor->LogTXT("Timeout trying to connect", "log\\QRCode.txt");
            else if (e.Kind() == platform::net::HttpErrorKind::Connect)
                VelumarServidor->LogTXT("Socket Error: 0 " + std::string(e.what()), "log\\QRCode.txt");
            else
                VelumarServidor->LogTXT("Error: [" + platform::ClassNameOf(e) + "] " + e.what(), "log\\QRCode.txt");
        } catch (...) {
        }
    } catch (const std::exception& e) {
        try {
            VelumarServidor->LogTXT("Error: [" + platform::ClassNameOf(e) + "] " + platform::MessageOf(e),
                                    "log\\QRCode.txt");
        } catch (...) {
        }
    }
    return "";
}

// An empty result means that the token could not be obtained; the reason is in the QR-code log.
// The recorder tests for it before it writes or sends anything to the insurer.
std::string TokenSeguradora() { return LerAPIv4("sales/vrk/insurance_auth_token", "access_token"); }

// What a client may append to a log file in one call and in a minute
// (logarquivo::ExigirTextoDoChamador).
void RecusarLogGrande(size_t bytes) { logarquivo::ExigirTextoDoChamador(bytes); }

std::string Campo(platform::Query& q, const char* n) {
    return q.FieldByName(n).AsString();
}

// The first n characters (not bytes).
std::string Primeiros(const std::string& s, size_t n) {
    size_t i = 0, c = 0;
    // Steps over whole UTF-8 characters by reading the length from each lead byte, so a cut cannot
    // split an accented letter. With "São" (bytes 53 C3 A3 6F) and n = 2, i goes 0, 1, 3 and the
    // result is "Sã", three bytes long.
    while (i < s.size() && c < n) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        i += b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
        ++c;
    }
    // If the text ends in the middle of a character, the last step can carry i past the end; the
    // minimum brings it back to the length of the string.
    return s.substr(0, std::min(i, s.size()));
}

void Cancelar(platform::Connection* c, int32_t seguro) {
    try {
        platform::Query q(c);
        // A row in the cancellation table is what marks an insurance record as cancelled; the
        // record itself is not changed. Selecting from DUAL with NOT EXISTS makes a repeated
        // cancellation insert nothing and still succeed.
        q.SetSQL("INSERT INTO SeguroViagemPassagemCancelamento (SeguroViagemPassagem_Id) SELECT :Id FROM DUAL "
                 "WHERE NOT EXISTS (SELECT 1 FROM SeguroViagemPassagemCancelamento WHERE SeguroViagemPassagem_Id = :Id)");
        q.ParamByName("Id").SetAsInteger(seguro);
        q.ExecSQL();
    } catch (const std::exception& e) {
        // The database message is kept behind a prefix that names the step, since this runs in the
        // middle of a sale with many other statements.
        throw platform::Exception("Erro ao inserir cancelamento do seguro viagem: " + platform::MessageOf(e));
    }
}

}  // namespace

// Gives the remote names and the parameter names that clients send, so renaming either breaks
// them. The two recorders, GravarSeguroViagemCertificado and GravarSeguroViagemVaiSeguro, are not
// published here, because they need the transaction of the code that calls them. The Owner rules
// state what VerificarPassagemDoPrincipal checks inside the two removal methods; text and check
// have to change together.
void TServicoSeguro::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    // This text is shared by LogHTTP and GravarLog. Its promise about size and quota rests on both
    // calling RecusarLogGrande before they write, so a new log method using the text must do the
    // same.
    constexpr const char* kRegraLog =
        "writes no database row, only one line of at most 4 KiB, within the caller's log quota of the "
        "minute, to a log folder whose files together stay under their size cap (the oldest are "
        "removed)";
    auto t = table.Service<&TSMVendas::Seguro>();
    t.Publish("Insurance_Auth_Token", &TServicoSeguro::Insurance_Auth_Token, {}).Reads();
    t.Publish("ProcessarJsonErro", &TServicoSeguro::ProcessarJsonErro, {"JsonErroString"}).Reads();
    t.Publish("ObterNomeAmigavelCampo", &TServicoSeguro::ObterNomeAmigavelCampo, {"ChaveTecnica"}).Reads();
    t.Publish("CarregarSeguroViagemImpressao", &TServicoSeguro::CarregarSeguroViagemImpressao, {"iPassagem_Id"}).Reads();
    t.Publish("CarregarSeguroViagemPorPassagem", &TServicoSeguro::CarregarSeguroViagemPorPassagem, {"iPassagem_Id"}).Reads();
    t.Publish("CancelarSeguroViagemPDV", &TServicoSeguro::CancelarSeguroViagemPDV,
              {"Empresa", "Modelo", "Serie", "Bilhete"})
        .Writes(rule::Owner,
                "the voucher named is the principal's agency's and is a travel-insurance "
                "voucher; no other ticket is removed");
    t.Publish("ExcluirSeguroViagemSubstituicao", &TServicoSeguro::ExcluirSeguroViagemSubstituicao,
              {"pPassagem_Id_Principal"})
        .Writes(rule::Owner,
                "the ticket whose substitution voucher is removed is the principal's agency's");
    t.Publish("LogHTTP", &TServicoSeguro::LogHTTP, {"ATag", "AContent"})
        .Writes(rule::None, kRegraLog);
    t.Publish("GravarLog", &TServicoSeguro::GravarLog, {"sMsg"})
        .Writes(rule::None, kRegraLog);
}

// The service is built on the write connection, and even its display queries run on Gravacao(). A
// voucher recorded in a transaction still open on that connection can thus be read back before the
// commit.
TServicoSeguro TSMVendas::Seguro() { return TServicoSeguro(*VelumarServidor->ConexaoMysqlGravacao()); }

// ---- TServicoSeguro ----

bool TServicoSeguro::GravarSeguroViagemCertificado(int32_t iPassagem_Id) {
    // Ties one certificate from the company's stock to the voucher iPassagem_Id. There is no
    // commit or rollback here: the caller's transaction decides whether the certificate stays
    // taken. The method ends in true or in an exception, such as when the voucher does not exist
    // or the stock is used up.
    platform::Connection* c = Gravacao();
    std::string empresa;
    try {
        const bool empresaDaLinha = ParametroGlobal().AsInteger("TipoEmpresaSeguroViagem") != 0;
        platform::Query p(c);
        p.SetSQL("SELECT P.Codigo, P.Empresa, P.CodEmb, P.Desemb, P.Tarifa, C.Viagem_Id FROM DaROD.MSGPA50 P "
                 "LEFT JOIN DaROD.MSGPA50Complemento C ON C.MSGPA50_Id = P.Id WHERE P.Id = :Id");
        p.ParamByName("Id").SetAsInteger(iPassagem_Id);
        p.Open();
        if (p.Eof()) throw platform::Exception("Passagem não encontrada para gravar seguro viagem!");
        // The parameter decides whose stock is used: when TipoEmpresaSeguroViagem is not zero the
        // company comes from the ticket's Empresa column, otherwise from its Codigo column. The
        // same value filters the certificates below and appears in the message for an empty stock.
        empresa = Campo(p, empresaDaLinha ? "Empresa" : "Codigo");
        const int32_t viagem = p.FieldByName("Viagem_Id").AsInteger();
        const Currency tarifa = p.FieldByName("Tarifa").AsCurrency();

        // A voucher insured before keeps its record (and its certificate).
        {
            platform::Query e(c);
            // Makes a repeated call harmless: a second run finds the record and returns before it
            // takes another certificate. FOR UPDATE holds the row found until the caller's
            // transaction ends. Unlike the lookup in GravarSeguroViagemVaiSeguro, this one has no
            // filter on cancellations.
            e.SetSQL("SELECT Id FROM SeguroViagemPassagem WHERE Passagem_Id = :Id LIMIT 1 FOR UPDATE");
            e.ParamByName("Id").SetAsInteger(iPassagem_Id);
            e.Open();
            if (!e.Eof()) return true;
        }

        // The distance is only a reference value stored with the record. Without a trip, or when
        // the database function gives NULL, km keeps its default and the voucher is insured all
        // the same.
        Currency km;
        if (viagem != 0) {
            platform::Query k(c);
            // The ticket holds the codes of the boarding and alighting points while the function
            // takes ids, so each code is looked up in its own subselect.
            k.SetSQL("SELECT Func_ViagemKmPercurso(:Viagem, (SELECT Id FROM Seccionamento WHERE Codigo = :Emb), "
                     "(SELECT Id FROM Seccionamento WHERE Codigo = :Des)) AS Km");
            k.ParamByName("Viagem").SetAsInteger(viagem);
            k.ParamByName("Emb").SetAsString(Campo(p, "CodEmb"));
            k.ParamByName("Des").SetAsString(Campo(p, "Desemb"));
            k.Open();
            if (!k.Eof() && !k.Fields(0).IsNull()) km = k.Fields(0).AsCurrency();
        }

        // The lowest free certificate; a client that took it first makes the insert a
        // duplicate, and the next one above it is tried.
        int32_t ultimo = 0;
        // With certificates 10, 11 and 12 and 10 already used, the query gives 11. If another
        // client inserts 11 first, the insert here fails as a duplicate, ultimo becomes 11 and the
        // next round gives 12. The lower bound is needed because a transaction reading from a
        // snapshot may not see the other client's row, and would be offered 11 again and again. It
        // rises on every round, so the loop ends.
        for (;;) {
            platform::Query l(c);
            l.SetSQL("SELECT C.Id FROM SeguroViagemCertificado C WHERE C.EmpresaCodigo = :E AND C.Id > :Ultimo "
                     "AND NOT EXISTS (SELECT 1 FROM SeguroViagemPassagem S WHERE S.SeguroViagemCertificado_Id = C.Id) "
                     "ORDER BY C.Id LIMIT 1");
            l.ParamByName("E").SetAsString(empresa);
            l.ParamByName("Ultimo").SetAsInteger(ultimo);
            l.Open();
            if (l.Eof())
                throw platform::Exception("Não há certificado de seguro viagem disponível para a empresa " + empresa);
            const int32_t certificado = int32_t(l.Fields(0).AsInteger());
            try {
                platform::Query i(c);
                // This insert is the real reservation; the select above only proposes a candidate.
                // The certificate id and the voucher id go into one row, so there is no moment at
                // which a certificate is taken without an owner.
                i.SetSQL("INSERT INTO SeguroViagemPassagem (Passagem_Id, SeguroViagemCertificado_Id, ValorReferencia, "
                         "KmReferencia, CanalVenda, Seguradora) VALUES (:P, :C, :V, :K, 'Guiche', 'Capemisa')");
                i.ParamByName("P").SetAsInteger(iPassagem_Id);
                i.ParamByName("C").SetAsInteger(certificado);
                i.ParamByName("V").SetAsCurrency(tarifa);
                i.ParamByName("K").SetAsCurrency(km);
                i.ExecSQL();
                return true;
            } catch (const platform::EMySQLNativeException& e) {
                // Only a duplicate key means that the certificate is gone; anything else, such as
                // a lost connection, must stop the sale. MySQL undoes just the failed statement on
                // a duplicate key, so the caller's transaction can go on with the next candidate.
                if (!e.IsDuplicateKey()) throw;
                ultimo = certificado;
            }
        }
    } catch (const std::exception& e) {
        vendastransacao::RelancarComContexto(e, "Erro ao inserir dados do seguro viagem certificado/passagem: ");
    }
}

// Registers the voucher's passenger with the outside insurer. Data, parameters, token and address
// are gathered and checked first, so a wrong setting fails before a record is written or the
// insurer is called. Then the record is found or inserted, the request is sent, and the reply's
// ticket and link are written to that record.
bool TServicoSeguro::GravarSeguroViagemVaiSeguro(int32_t iPassagem_Id, int32_t iPessoa_Id, Currency cValorSeguro) {
    platform::Connection* c = Gravacao();
    TParametro& par = ParametroGlobal();
    // Switches the trace of the request and the reply. The status and body of a refusal, and the
    // service log line of an acceptance, are written whatever its value.
    const bool logar = par.AsBoolean("HabilitaLogHeroSeguros");

    platform::Query d(c);
    // Only the ticket has to exist: everything else is a LEFT JOIN, so missing data arrives as
    // NULL and is replaced or sent empty below. The responsible person is reached in two steps,
    // from the voucher by its type-11 link to the travel ticket, and from there by a type-2 link
    // to the ticket whose complement names the person. The MIN and MAX subselects choose one row
    // per join, which keeps the result at one passenger.
    d.SetSQL(
        "SELECT P.TipoBilh, "
        " DATE_FORMAT(Func_HorarioChegadaLocal(P.Saida, V.Horario_Id, SO.Id), '%Y-%m-%d') AS DataHoraSaida, "
        " DATE_FORMAT(Func_HorarioChegadaLocal(P.Saida, V.Horario_Id, SD.Id), '%Y-%m-%d') AS DataHoraChegada, "
        " COALESCE(NULLIF(Pe.Nome, ''), P.NomePass) AS Passageiro_Nome, "
        " COALESCE(NULLIF(Pe.Email, ''), Pe.EmailWeb) AS Passageiro_Email, "
        " COALESCE(NULLIF(Pe.Telefone1, ''), NULLIF(Pe.Telefone2, ''), Pe.Telefone3) AS Passageiro_Telefone, "
        " PF.CPF AS Passageiro_CPF, "
        " CASE WHEN PF.Sexo LIKE 'Masc%' THEN 'M' WHEN PF.Sexo LIKE 'Fem%' THEN 'F' ELSE 'M' END AS Passageiro_Sexo, "
        " DATE_FORMAT(COALESCE(PF.DataNascimento, C.PassageiroDataNascimento), '%Y-%m-%d') AS Passageiro_DataNascimento, "
        " E.CEP, E.Logradouro, E.Numero, E.Complemento, E.Bairro, L.Nome AS Cidade, U.Sigla AS UF, "
        " R.Nome AS Responsavel_Nome, RF.CPF AS Responsavel_CPF "
        "FROM DaROD.MSGPA50 P "
        "LEFT JOIN DaROD.MSGPA50Complemento C ON C.MSGPA50_Id = P.Id "
        "LEFT JOIN Viagem V ON V.Id = C.Viagem_Id "
        "LEFT JOIN Seccionamento SO ON SO.Codigo = P.CodOrig "
        "LEFT JOIN Seccionamento SD ON SD.Codigo = P.CodDes "
        "LEFT JOIN Pessoa Pe ON Pe.Id = :Pessoa_Id "
        "LEFT JOIN PessoaFisica PF ON PF.Pessoa_Id = Pe.Id "
        "LEFT JOIN PessoaEndereco E ON E.Id = (SELECT MIN(X.Id) FROM PessoaEndereco X WHERE X.Pessoa_Id = Pe.Id "
        "  AND X.Tipo = 'Residencial') "
        "LEFT JOIN Localidade L ON L.Id = E.Localidade_Id "
        "LEFT JOIN UF U ON U.Id = L.Uf_Id "
        "LEFT JOIN PassagemVinculo VS ON VS.Id = (SELECT MAX(X.Id) FROM PassagemVinculo X "
        "  WHERE X.Passagem_Id_Vinculada = P.Id AND X.Tipo = 11) "
        "LEFT JOIN PassagemVinculo VC ON VC.Id = (SELECT MAX(X.Id) FROM PassagemVinculo X "
        "  WHERE X.Passagem_Id_Vinculada = VS.Passagem_Id_Principal AND X.Tipo = 2) "
        "LEFT JOIN DaROD.MSGPA50Complemento RC ON RC.MSGPA50_Id = VC.Passagem_Id_Principal "
        "LEFT JOIN Pessoa R ON R.Id = COALESCE(NULLIF(RC.Pessoa_Id, 0), RC.Passageiro_Id) "
        "LEFT JOIN PessoaFisica RF ON RF.Pessoa_Id = R.Id "
        "WHERE P.Id = :Passagem_Id");
    // The passenger is the person passed in, not one read from the voucher. If no such person
    // exists, the name falls back to the one printed on the ticket, the birth date to the ticket's
    // complement, and the gender to 'M' through the ELSE of its CASE.
    d.ParamByName("Pessoa_Id").SetAsInteger(iPessoa_Id);
    d.ParamByName("Passagem_Id").SetAsInteger(iPassagem_Id);
    d.Open();
    if (d.Eof()) throw platform::Exception("Não foi possível encontrar a passagem!");

    // The default e-mail and telephone are required even when the passenger has both, so a missing
    // setting shows on the first sale and not only on the first passenger without contact data.
    const std::string emailPadrao = platform::Trim(par.AsString("EmailPadraoHeroSeguros"));
    if (emailPadrao.empty())
        throw platform::Exception("Parâmetro \"EmailPadraoHeroSeguros\" não configurado corretamente.");
    const std::string telefonePadrao = platform::Trim(par.AsString("TelefonePadraoHeroSeguros"));
    if (telefonePadrao.empty())
        throw platform::Exception("Parâmetro \"TelefonePadraoHeroSeguros\" não configurado corretamente.");

    // One id ties everything together: it goes into the request, into the Operacao column of a
    // newly inserted record and into the service log, so a registration at the insurer can be
    // matched with the sale.
    const std::string operacao = NovoUUIDv7();
    json::object corpo;
    corpo["billed"] = true;
    // This pattern must agree with the '%Y-%m-%d' of the query above, which already delivers the
    // departure, arrival and birth dates as text such as 2025-03-09.
    corpo["dateFormat"] = "Y-m-d";
    corpo["operation"] = operacao;
    corpo["plan_id"] = platform::StrToInt(consultasregrasvenda::VaiSeguroInsurenceGatewayParam(*VelumarServidor->ConexaoMysqlGravacao(), "plan_id"));
    corpo["additional_id"] = 0;
    corpo["destinyGroup"] = consultasregrasvenda::VaiSeguroInsurenceGatewayParam(*VelumarServidor->ConexaoMysqlGravacao(), "id");
    corpo["departure"] = Campo(d, "DataHoraSaida");
    corpo["arrival"] = Campo(d, "DataHoraChegada");

    const std::string enderecoPadrao = par.AsString("EnderecoPadraoHeroSeguros");
    if (platform::Trim(enderecoPadrao).empty())
        throw platform::Exception("Parâmetro \"EnderecoPadraoHeroSeguros\" não configurado corretamente.");
    json::object padrao;
    {
        // Parsing with an error code keeps malformed text from throwing. The defaults then stay an
        // empty object and each missing address part is sent as "". With {"number": 12}
        // configured, the default number is the text "12", because TextoMembroSeguradora turns
        // values that are not strings into their JSON.
        boost::system::error_code ec;
        json::value v = json::parse(enderecoPadrao, ec);
        if (!ec && v.is_object()) padrao = v.as_object();
    }
    auto valor = [&](const char* coluna) -> std::string {
        // Trimming here makes a column that holds only blanks count as empty, so that it gives way
        // to the default.
        platform::Field& f = d.FieldByName(coluna);
        return platform::Trim(f.AsString());
    };
    // Takes the passenger's own value if there is one, otherwise the member of the same name in
    // the default address. Each part is decided separately, so one address can mix both sources.
    auto ou = [&](const std::string& v, const char* membro) { return v.empty() ? TextoMembroSeguradora(padrao, membro) : v; };
    json::object endereco;
    endereco["cep"] = ou(valor("CEP"), "cep");
    // Only the passenger's own text is cut to 50 characters; a default is sent at its configured
    // length. The complement and the neighborhood follow the same pattern with 20.
    endereco["address"] = valor("Logradouro").empty() ? TextoMembroSeguradora(padrao, "address") : Primeiros(valor("Logradouro"), 50);
    const std::string numero = valor("Numero");
    // A house number of "0" is treated like a missing one and replaced by the default.
    endereco["number"] = (numero.empty() || numero == "0") ? TextoMembroSeguradora(padrao, "number") : numero;
    endereco["complement"] =
        valor("Complemento").empty() ? TextoMembroSeguradora(padrao, "complement") : Primeiros(valor("Complemento"), 20);
    endereco["neighborhood"] =
        valor("Bairro").empty() ? TextoMembroSeguradora(padrao, "neighborhood") : Primeiros(valor("Bairro"), 20);
    endereco["city"] = ou(valor("Cidade"), "city");
    endereco["state"] = ou(valor("UF"), "state");
    corpo["address"] = std::move(endereco);

    json::object passageiro;
    const std::string cpf = Campo(d, "Passageiro_CPF");
    // Ticket type "08" is the case in which a responsible person is sent: cpf_has is 0, and the
    // document number and the birthday go out empty. For all other types cpf_has is 1, the CPF
    // doubles as the document number, and the responsible person stays blank.
    if (Campo(d, "TipoBilh") != "08") {
        passageiro["name"] = Campo(d, "Passageiro_Nome");
        passageiro["gender"] = Campo(d, "Passageiro_Sexo");
        passageiro["cpf_has"] = 1;
        passageiro["cpf"] = cpf;
        passageiro["doc_type"] = "";
        passageiro["doc_number"] = cpf;
        passageiro["responsible_name"] = nullptr;
        passageiro["responsible_cpf"] = "";
        passageiro["birthday"] = Campo(d, "Passageiro_DataNascimento");
    } else {
        passageiro["name"] = Campo(d, "Passageiro_Nome");
        passageiro["gender"] = Campo(d, "Passageiro_Sexo");
        passageiro["cpf_has"] = 0;
        passageiro["cpf"] = cpf;
        passageiro["doc_type"] = "";
        passageiro["doc_number"] = "";
        const std::string responsavel = Campo(d, "Responsavel_Nome");
        // A missing name goes out as JSON null and not as "", the same form that the other branch
        // uses when there is no responsible person.
        if (responsavel.empty()) passageiro["responsible_name"] = nullptr;
        else passageiro["responsible_name"] = responsavel;
        passageiro["responsible_cpf"] = Campo(d, "Responsavel_CPF");
        passageiro["birthday"] = "";
    }
    passageiro["civil"] = 6;
    const std::string telefone = platform::Trim(Campo(d, "Passageiro_Telefone"));
    passageiro["phone"] = telefone.empty() ? telefonePadrao : telefone;
    const std::string email = platform::Trim(Campo(d, "Passageiro_Email"));
    passageiro["email"] = email.empty() ? emailPadrao : email;
    json::array passageiros;
    passageiros.push_back(std::move(passageiro));
    corpo["passengers"] = std::move(passageiros);
    // The body is turned into text once, so the trace and the request carry exactly the same
    // characters.
    const std::string corpoTexto = json::serialize(corpo);

    // Obtaining the token is itself a remote call that can fail, so it comes before the record is
    // inserted and before the insurer is contacted.
    const std::string token = TokenSeguradora();
    if (token.empty()) throw platform::Exception("Não foi possível carregar o Insurance Auth Token!");

    std::string base;
    if (par.AsInteger("BPeTipoAmbiente") == 2) {
        base = platform::Trim(par.AsString("URLHeroSegurosHomologacao"));
        if (base.empty())
            throw platform::Exception(
                "Parâmetro não configurado URL de acesso a API Hero Seguros: URLHeroSegurosHomologacao");
    } else {
        base = platform::Trim(par.AsString("URLHeroSegurosProducao"));
        if (base.empty())
            throw platform::Exception("Parâmetro não configurado URL de acesso a API Hero Seguros: URLHeroSegurosProducao");
    }
    // The path is joined without a separator, so the configured address must end with a slash.
    const std::string alvo = base + "api/setPassengers";
    if (logar) {
        // The header is traced with stars in place of the token; the real value is only placed in
        // the request further down.
        LogHTTP("REQUEST AUTH", "Bearer ***");
        LogHTTP("REQUEST URL", alvo);
        LogHTTP("REQUEST PAYLOAD", corpoTexto);
    }

    int32_t seguro = 0;
    {
        platform::Query q(c);
        // Looks for a record of this voucher that has not been cancelled and locks it until the
        // transaction ends, so that a repeated call reuses it and does not add a second one. If
        // none is found, seguro stays 0 and the insert below runs.
        q.SetSQL("SELECT S.Id FROM SeguroViagemPassagem S WHERE S.Passagem_Id = :P AND NOT EXISTS "
                 "(SELECT 1 FROM SeguroViagemPassagemCancelamento X WHERE X.SeguroViagemPassagem_Id = S.Id) "
                 "ORDER BY S.Id LIMIT 1 FOR UPDATE");
        q.ParamByName("P").SetAsInteger(iPassagem_Id);
        q.Open();
        if (!q.Eof()) seguro = int32_t(q.Fields(0).AsInteger());
    }
    if (seguro == 0) {
        platform::Query q(c);
        // The record is created before the request because both the cancellation and the final
        // update need its id. The insurer's ticket and link are not known yet and are filled in
        // from the reply.
        q.SetSQL("INSERT INTO SeguroViagemPassagem (Passagem_Id, CanalVenda, Seguradora, ValorReferencia, Operacao) "
                 "VALUES (:P, 'Guiche', 'Vai Seguros', :V, :O)");
        q.ParamByName("P").SetAsInteger(iPassagem_Id);
        q.ParamByName("V").SetAsCurrency(cValorSeguro);
        q.ParamByName("O").SetAsString(operacao);
        q.ExecSQL();
        // MySQL keeps the last generated id per connection, so it must be read on the connection
        // that ran the insert, and before any other insert there.
        seguro = VelumarServidor->GetLastInsertId(c);
    }
    if (seguro < 1) throw platform::Exception("Erro ao gerar registro do seguro viagem!");

    platform::net::HttpRequest r;
    r.Method = platform::net::HttpMethod::Post;
    r.Url = alvo;
    r.Body = corpoTexto;
    r.Headers = {{"Authorization", "Bearer " + token}, {"Content-Type", kContentType}};
    platform::net::HttpClient cliente = ClienteSeguro();
    if (logar) {
        // The trace is a help and not part of the sale: a full disk or a missing folder is ignored
        // here, and the request is sent regardless.
        try {
            logarquivo::CriarPastas(ExeFolder() + "logs");
            logarquivo::Gravar(ExeFolder() + "logs/vaiseguro_http.txt",
                               logarquivo::UmaLinha(platform::net::DescribeForLog(r)) + "\n");
        } catch (...) {
        }
    }
    // Nothing around this call catches its errors. A timeout or a broken connection leaves the
    // method as an exception and skips the cancellation, the error log and the update below. The
    // status test after it only sees replies that did arrive.
    const platform::net::HttpResponse resp = cliente.Send(r);
    if (logar) {
        LogHTTP("RESPONSE", resp.Body);
        try {
            logarquivo::Gravar(ExeFolder() + "logs/vaiseguro_http.txt",
                               "HTTP " + std::to_string(resp.StatusCode) + " " + resp.StatusText + "\n");
        } catch (...) {
        }
    }
    // A refusal marks the record as cancelled, logs the reply and then throws, so the caller's
    // sale fails. The exception carries the text for the operator, with the insurer's field names
    // made readable, while the raw body goes only to the log.
    if (!resp.Ok()) {
        Cancelar(c, seguro);
        LogHTTP("ERROR STATUS", std::to_string(resp.StatusCode) + " " + resp.StatusText);
        LogHTTP("ERROR RESPONSE BODY", resp.Body);
        throw platform::Exception(ProcessarJsonErro(resp.Body));
    }

    const TRespostaSeguradora resposta = LerRespostaSeguradora(resp.Body);
    // An accepted request whose body cannot be read does not fail the sale, because the insurer
    // has already answered with success. The gap is noted with operation and voucher, and the
    // update below then stores an empty ticket and an empty link.
    if (!resposta.Lida)
        VelumarServidor->LogServidor("Seguro viagem: resposta sem \"data\" para a operação " + operacao +
                                     " do voucher " + std::to_string(iPassagem_Id));
    const std::string& pdf = resposta.LinkPDF;
    const std::string& bilhete = resposta.Bilhete;
    {
        platform::Query q(c);
        q.SetSQL("UPDATE SeguroViagemPassagem SET Bilhete = :B, LinkPDF = :L WHERE Id = :Id");
        q.ParamByName("B").SetAsString(bilhete);
        q.ParamByName("L").SetAsString(pdf);
        q.ParamByName("Id").SetAsInteger(seguro);
        q.ExecSQL();
    }
    VelumarServidor->LogServidor("Seguro viagem registrado na seguradora: operação " + operacao + ", voucher " +
                                 std::to_string(iPassagem_Id) + ", bilhete da seguradora " + bilhete);
    return true;
}

// The insurer's page at the point of sale needs the token; only an operator logged in at
// an agency that sells insurance gets it, and every hand-out is logged (never the token).
std::string TServicoSeguro::Insurance_Auth_Token() {
    // Both conditions are needed: the session must be bound to its principal, and there must be
    // one, since the agency, user and terminal used below are read from it. These tests and the
    // price test come before the remote call, so a refused caller does not cause a token to be
    // fetched.
    const auto principal = PrincipalAtual();
    if (!SessaoVinculadaAoPrincipal() || !principal)
        throw platform::Exception("Token da seguradora disponível somente para o operador de uma agência.");
    platform::Query q(Gravacao());
    // A price row without an issuer counts for every agency. With a single row whose
    // Seccionamento_Id_Emitente is NULL, agency 7 passes although no row names it.
    q.SetSQL("SELECT 1 FROM SeguroViagemPreco WHERE Seccionamento_Id_Emitente = :Agencia "
             "OR Seccionamento_Id_Emitente IS NULL LIMIT 1");
    q.ParamByName("Agencia").SetAsInteger(principal->Seccionamento_Id);
    q.Open();
    if (q.IsEmpty()) throw platform::Exception("A agência não vende seguro viagem.");
    const std::string token = TokenSeguradora();
    VelumarServidor->LogServidor("Token da seguradora entregue ao usuário " + std::to_string(principal->Usuario_Id) +
                                 " da agência " + principal->Seccionamento_Codigo + ", terminal " +
                                 std::to_string(principal->Terminal_Id));
    return token;
}

// The recorder builds its exception text through this same method, so a client that passes the
// insurer's body here gets the wording that a failed sale shows.
std::string TServicoSeguro::ProcessarJsonErro(const std::string& JsonErroString) {
    return TextoErroSeguradora(JsonErroString);
}

std::string TServicoSeguro::ObterNomeAmigavelCampo(const std::string& ChaveTecnica) {
    return NomeAmigavelCampoSeguradora(ChaveTecnica);
}

// Builds the data for printing. The argument is the id of the voucher, not of the travel ticket.
// Cancelled records are left out, and if none remains the result is Null and not an empty table,
// so callers have to test for it.
platform::Variant TServicoSeguro::CarregarSeguroViagemImpressao(int32_t iPassagem_Id) {
    platform::Query q(Gravacao());
    // S is the insurance record, V its voucher and T the travel ticket reached by the newest
    // type-11 link. The print layout is the newest one of the insurer for 'Vai Seguros', and
    // otherwise the newest for the line's PoderConcedente_Id and the certificate's company.
    // Company codes are trimmed on both sides so that padding does not prevent a match.
    q.SetSQL(
        "SELECT PV.Passagem_Id_Principal AS Passagem_Id, VI.Venda_Id, T.NumDoc, PF.CPF AS Passageiro_CPF, "
        " V.NomePass, SC.EmpresaCodigo, SC.Serie, SC.Certificado, SC.NumeroSorte, S.Operacao, S.LinkPDF, "
        " S.Seguradora, S.Bilhete AS Bilhete_VaiSeguros, S.KmReferencia, S.ValorReferencia, S.CanalVenda, "
        " S.DataHoraRegistro, S.SeguroViagemCertificado_Id, "
        " CASE WHEN S.Seguradora = 'Vai Seguros' THEN (SELECT M.Modelo FROM SeguroViagemCertificadoModelo M "
        "   WHERE M.Seguradora = 'Vai Seguros' ORDER BY M.Id DESC LIMIT 1) "
        " ELSE (SELECT M.Modelo FROM SeguroViagemCertificadoModelo M WHERE M.PoderConcedente_Id = Li.PoderConcedente_Id "
        "   AND TRIM(M.EmpresaCodigo) = TRIM(SC.EmpresaCodigo) ORDER BY M.Id DESC LIMIT 1) END AS Modelo, "
        " T.Bilhete, CAST(V.Viagem AS DATE) AS DataViagem, V.HorPart AS HoraViagem "
        "FROM SeguroViagemPassagem S "
        "LEFT JOIN SeguroViagemCertificado SC ON SC.Id = S.SeguroViagemCertificado_Id "
        "LEFT JOIN DaROD.MSGPA50 V ON V.Id = S.Passagem_Id "
        "LEFT JOIN PassagemVinculo PV ON PV.Id = (SELECT MAX(X.Id) FROM PassagemVinculo X "
        "  WHERE X.Passagem_Id_Vinculada = V.Id AND X.Tipo = 11) "
        "LEFT JOIN DaROD.MSGPA50 T ON T.Id = PV.Passagem_Id_Principal "
        "LEFT JOIN DaROD.MSGPA50Complemento TC ON TC.MSGPA50_Id = T.Id "
        "LEFT JOIN PessoaFisica PF ON PF.Pessoa_Id = COALESCE(NULLIF(TC.Passageiro_Id, 0), TC.Pessoa_Id) "
        "LEFT JOIN Linha Li ON Li.Codigo = V.CodLin "
        "LEFT JOIN VendaItemBPe VI ON VI.Id = (SELECT MIN(X.Id) FROM VendaItemBPe X WHERE X.MSGPA50_Id = V.Id) "
        "WHERE S.Passagem_Id = :Id AND NOT EXISTS (SELECT 1 FROM SeguroViagemPassagemCancelamento X "
        "  WHERE X.SeguroViagemPassagem_Id = S.Id) ORDER BY S.Id");
    q.ParamByName("Id").SetAsInteger(iPassagem_Id);
    q.Open();
    if (q.Eof()) return Variant::Null();

    using platform::FieldType;
    platform::MemTable t;
    struct Def {
        const char* nome;
        FieldType tipo;
        int tam;
    };
    // These names, types and sizes are what the client receives, and several differ from the
    // query: NomePass becomes NomePassageiro, Bilhete becomes NumeroBilhete and Modelo becomes
    // ModeloImpressao. A new column needs an entry here as well as a copy in the loop below. Types
    // without a length carry 0.
    for (const Def& f : std::initializer_list<Def>{{"Passagem_Id", FieldType::Integer, 0},
                                                   {"NomePassageiro", FieldType::String, 50},
                                                   {"Passageiro_CPF", FieldType::String, 14},
                                                   {"NumDoc", FieldType::String, 20},
                                                   {"Venda_Id", FieldType::Integer, 0},
                                                   {"SeguroViagemCertificado_Id", FieldType::Integer, 0},
                                                   {"EmpresaCodigo", FieldType::String, 5},
                                                   {"Serie", FieldType::String, 10},
                                                   {"Certificado", FieldType::Integer, 0},
                                                   {"NumeroSorte", FieldType::String, 20},
                                                   {"NumeroBilhete", FieldType::String, 10},
                                                   {"KmReferencia", FieldType::Currency, 0},
                                                   {"ValorReferencia", FieldType::Currency, 0},
                                                   {"CanalVenda", FieldType::String, 10},
                                                   {"DataHoraRegistro", FieldType::DateTime, 0},
                                                   {"ModeloImpressao", FieldType::String, 20000},
                                                   {"DataViagem", FieldType::Date, 0},
                                                   {"HoraViagem", FieldType::Time, 0},
                                                   {"QRCode", FieldType::String, 2000},
                                                   {"Seguradora", FieldType::String, 20},
                                                   {"Operacao", FieldType::String, 50},
                                                   {"Bilhete_VaiSeguros", FieldType::String, 50},
                                                   {"LinkPDF", FieldType::String, 20000}})
        t.AddFieldDef(f.nome, f.tipo, f.tam);
    t.CreateDataSet();
    auto copiar = [&](const char* de, const char* para) {
        // A NULL is not copied; the target field simply stays as Append left it.
        if (!q.FieldByName(de).IsNull()) t.FieldByName(para).SetValue(q.FieldByName(de).Value());
    };
    for (; !q.Eof(); q.Next()) {
        t.Append();
        // Here Passagem_Id is the voucher asked for. The query's column of the same name holds the
        // travel ticket, so this value must not be copied from it.
        t.FieldByName("Passagem_Id").SetAsInteger(iPassagem_Id);
        copiar("NomePass", "NomePassageiro");
        copiar("Passageiro_CPF", "Passageiro_CPF");
        copiar("NumDoc", "NumDoc");
        copiar("Bilhete", "NumeroBilhete");
        copiar("Venda_Id", "Venda_Id");
        copiar("EmpresaCodigo", "EmpresaCodigo");
        copiar("Serie", "Serie");
        copiar("CanalVenda", "CanalVenda");
        copiar("Modelo", "ModeloImpressao");
        copiar("KmReferencia", "KmReferencia");
        copiar("ValorReferencia", "ValorReferencia");
        copiar("DataHoraRegistro", "DataHoraRegistro");
        // Only the day is kept here and only the time of day in the field below, matching the Date
        // and Time types declared for them.
        if (!q.FieldByName("DataViagem").IsNull())
            t.FieldByName("DataViagem").SetAsDateTime(platform::DateOf(q.FieldByName("DataViagem").AsDateTime()));
        if (!q.FieldByName("HoraViagem").IsNull())
            t.FieldByName("HoraViagem").SetAsDateTime(platform::TimeOf(q.FieldByName("HoraViagem").AsDateTime()));
        copiar("Seguradora", "Seguradora");
        // A certificate record prints its certificate and possibly a QR code. Records of another
        // insurer carry the operation, the policy link and the insurer's own ticket.
        if (Campo(q, "Seguradora") == "Capemisa") {
            copiar("SeguroViagemCertificado_Id", "SeguroViagemCertificado_Id");
            copiar("Certificado", "Certificado");
            std::string link;
            // The link costs a remote call, so it is requested only when the layout contains the
            // "@QRCode" mark. If the call fails, LerAPIv4 gives "" and the voucher can still be
            // printed without the link.
            if (Campo(q, "Modelo").find("@QRCode") != std::string::npos) {
                const int32_t venda = q.FieldByName("Venda_Id").AsInteger();
                // Despite its name, this variable holds the id of the travel ticket, as selected
                // from the type-11 link. It is sent under the parameter name "ticked_id", spelled
                // as it is in the request.
                const int32_t viagem = q.FieldByName("Passagem_Id").AsInteger();
                link = LerAPIv4("sales/vrk/download_insurance_link_qrcode?sale_id=" + std::to_string(venda) +
                                    "&ticked_id=" + std::to_string(viagem),
                                "link_qrcode");
            }
            t.FieldByName("QRCode").SetAsString(link);
        } else {
            // The certificate fields are set to 0 and the QR code to "", so the client finds plain
            // values here and not NULLs.
            t.FieldByName("SeguroViagemCertificado_Id").SetAsInteger(0);
            t.FieldByName("Certificado").SetAsInteger(0);
            t.FieldByName("QRCode").SetAsString("");
            copiar("Operacao", "Operacao");
            copiar("LinkPDF", "LinkPDF");
            copiar("Bilhete_VaiSeguros", "Bilhete_VaiSeguros");
        }
        t.Post();
    }
    // The cursor goes back to the first row after the appends, before the table is turned into the
    // packet.
    t.First();
    return Variant(std::shared_ptr<const platform::DataPacket>(platform::DataPacket::FromMemTable(t)));
}

// Takes the travel ticket, where CarregarSeguroViagemImpressao takes the voucher, and follows the
// newest type-11 link to the voucher. Cancelled records are included, with the time of their
// latest cancellation in DataHoraCancelamento. For a ticket without such a link the subselect is
// NULL, which equals nothing, so the result has no rows.
platform::Variant TServicoSeguro::CarregarSeguroViagemPorPassagem(int32_t iPassagem_Id) {
    platform::Query q(Gravacao());
    q.SetSQL(
        "SELECT S.Passagem_Id, S.SeguroViagemCertificado_Id, S.Seguradora, S.Bilhete, S.LinkPDF, SC.EmpresaCodigo, "
        " SC.Serie, SC.Certificado, SC.NumeroSorte, S.KmReferencia, S.ValorReferencia, S.CanalVenda, "
        " S.DataHoraRegistro, (SELECT X.DataHoraRegistro FROM SeguroViagemPassagemCancelamento X "
        "   WHERE X.SeguroViagemPassagem_Id = S.Id ORDER BY X.Id DESC LIMIT 1) AS DataHoraCancelamento, "
        " (SELECT M.Modelo FROM SeguroViagemCertificadoModelo M WHERE M.PoderConcedente_Id = Li.PoderConcedente_Id "
        "   AND TRIM(M.EmpresaCodigo) = TRIM(SC.EmpresaCodigo) ORDER BY M.Id DESC LIMIT 1) AS Modelo "
        "FROM SeguroViagemPassagem S "
        "LEFT JOIN SeguroViagemCertificado SC ON SC.Id = S.SeguroViagemCertificado_Id "
        "LEFT JOIN DaROD.MSGPA50 V ON V.Id = S.Passagem_Id "
        "LEFT JOIN Linha Li ON Li.Codigo = V.CodLin "
        "WHERE S.Passagem_Id = (SELECT X.Passagem_Id_Vinculada FROM PassagemVinculo X "
        "  WHERE X.Passagem_Id_Principal = :Id AND X.Tipo = 11 ORDER BY X.Id DESC LIMIT 1) ORDER BY S.Id");
    q.ParamByName("Id").SetAsInteger(iPassagem_Id);
    return VelumarServidor->ResultOleVariantQuery(q);
}

// Removes an insurance voucher identified by the four values printed on it. Lookup, checks and
// deletions share one transaction, so a failure at any step leaves the voucher whole. The method
// ends in true or in an exception that carries the prefix below.
bool TServicoSeguro::CancelarSeguroViagemPDV(const std::string& Empresa, const std::string& Modelo,
                                        const std::string& Serie, const std::string& Bilhete) {
    platform::Connection* c = Gravacao();
    try {
        vendastransacao::EmTransacao(*c, "CancelarSeguroViagemPDV", [&](platform::Connection&) {
            platform::Query q(c);
            // If several tickets share the four values, the newest is taken. FOR UPDATE keeps the
            // row from being changed by another session between the checks and the deletions.
            q.SetSQL("SELECT Id, Modelo, TipoBilh FROM DaROD.MSGPA50 WHERE Empresa = :E AND Modelo = :M "
                     "AND Serie = :S AND Bilhete = :B ORDER BY Id DESC LIMIT 1 FOR UPDATE");
            q.ParamByName("E").SetAsString(Empresa);
            q.ParamByName("M").SetAsString(Modelo);
            q.ParamByName("S").SetAsString(Serie);
            q.ParamByName("B").SetAsString(Bilhete);
            q.Open();
            if (q.Eof()) throw platform::Exception("Passagem não encontrada");
            // Ownership is checked on the row just locked and before the first deletion, so a
            // caller cannot remove another agency's voucher by naming its number.
            VerificarPassagemDoPrincipal(*c, q.FieldByName("Id").AsInteger());
            // Only an insurance voucher goes: any other ticket named here would be deleted
            // with its sale item and links.
            if (!platform::SameText(platform::Trim(Campo(q, "Modelo")), "VOUCHER") || Campo(q, "TipoBilh") != "27")
                throw platform::Exception("A passagem informada não é um voucher de seguro viagem.");
            const int32_t id = int32_t(q.FieldByName("Id").AsInteger());
            // The order matters: the cancellations are found by joining SeguroViagemPassagem, so
            // they must go before its rows do, and the ticket goes last because the other
            // statements refer to it. Removing the SeguroViagemPassagem row also returns its
            // certificate to the stock, since GravarSeguroViagemCertificado treats a certificate
            // without such a row as free.
            for (const char* sql : {"DELETE FROM VendaItemBPe WHERE MSGPA50_Id = :Id",
                                    "DELETE FROM PassagemVinculo WHERE Passagem_Id_Vinculada = :Id AND Tipo = 11",
                                    // a join: "IN (subquery)" walks and locks the whole table
                                    "DELETE C FROM SeguroViagemPassagemCancelamento AS C JOIN SeguroViagemPassagem "
                                    "AS S ON S.Id = C.SeguroViagemPassagem_Id WHERE S.Passagem_Id = :Id",
                                    "DELETE FROM SeguroViagemPassagem WHERE Passagem_Id = :Id",
                                    "DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = :Id",
                                    "DELETE FROM DaROD.MSGPA50 WHERE Id = :Id"}) {
                platform::Query d(c);
                d.SetSQL(sql);
                d.ParamByName("Id").SetAsInteger(id);
                d.ExecSQL();
            }
        });
        return true;
    } catch (const std::exception& e) {
        vendastransacao::RelancarComContexto(e, "Problemas ao cancelar seguro viagem: ");
    }
}

// Here the argument is the travel ticket, and the voucher to delete is found through its link. The
// ticket itself is kept.
void TServicoSeguro::ExcluirSeguroViagemSubstituicao(int32_t pPassagem_Id_Principal) {
    platform::Connection* c = Gravacao();
    vendastransacao::EmTransacao(*c, "ExcluirSeguroViagemSubstituicao", [&](platform::Connection&) {
        {
            // The substitution undone is of the operator's own ticket: its voucher goes with it.
            platform::Query p(c);
            // The existence test comes first, so that an unknown id gets its own message and the
            // ownership check runs only on a ticket that exists.
            p.SetSQL("SELECT 1 FROM DaROD.MSGPA50 WHERE Id = :Id");
            p.ParamByName("Id").SetAsInteger(pPassagem_Id_Principal);
            p.Open();
            if (p.IsEmpty())
                throw platform::Exception("Passagem não encontrada: " + std::to_string(pPassagem_Id_Principal) + ".");
            VerificarPassagemDoPrincipal(*c, pPassagem_Id_Principal);
        }
        platform::Query q(c);
        // Reads the newest type-11 link and, with it, the newest insurance record of the linked
        // voucher. COALESCE gives 0 for a voucher without a record, and the two insurance
        // deletions below then match nothing while the rest still goes.
        q.SetSQL("SELECT PV.Passagem_Id_Vinculada, COALESCE((SELECT S.Id FROM SeguroViagemPassagem S "
                 "  WHERE S.Passagem_Id = PV.Passagem_Id_Vinculada ORDER BY S.Id DESC LIMIT 1), 0) AS Seguro_Id "
                 "FROM PassagemVinculo PV WHERE PV.Passagem_Id_Principal = :Id AND PV.Tipo = 11 "
                 "ORDER BY PV.Id DESC LIMIT 1");
        q.ParamByName("Id").SetAsInteger(pPassagem_Id_Principal);
        q.Open();
        // A ticket without an insurance voucher is a normal case: this leaves the transaction body
        // with nothing deleted and no error.
        if (q.Eof()) return;
        // Both ids are taken into locals first, because the link row they were read from is among
        // the rows deleted below.
        const int32_t voucher = int32_t(q.FieldByName("Passagem_Id_Vinculada").AsInteger());
        const int32_t seguro = int32_t(q.FieldByName("Seguro_Id").AsInteger());
        auto exec = [&](const char* sql, int32_t id) {
            platform::Query d(c);
            d.SetSQL(sql);
            d.ParamByName("Id").SetAsInteger(id);
            d.ExecSQL();
        };
        // With ticket 100, voucher 205 and insurance record 31, this deletes the cancellations of
        // 31, record 31, the links to 205, the sale items of 205 and at last voucher 205. Rows
        // that refer to others go before the ones they refer to.
        exec("DELETE FROM SeguroViagemPassagemCancelamento WHERE SeguroViagemPassagem_Id = :Id", seguro);
        exec("DELETE FROM SeguroViagemPassagem WHERE Id = :Id", seguro);
        exec("DELETE FROM PassagemVinculo WHERE Passagem_Id_Vinculada = :Id", voucher);
        exec("DELETE FROM VendaItemBPe WHERE MSGPA50_Id = :Id", voucher);
        exec("DELETE FROM DaRod.MSGPA50 WHERE Id = :Id", voucher);
    });
}

void TServicoSeguro::LogHTTP(const std::string& ATag, const std::string& AContent) {
    // The limit is tested outside the try, so a refusal reaches the caller, whereas a failure to
    // write the file is swallowed below. It counts the tag and the content together.
    RecusarLogGrande(ATag.size() + AContent.size());
    try {
        const std::string pasta = ExeFolder() + "heroseguros";
        logarquivo::CriarPastas(pasta);
        // The clock is read once, so that around midnight the day in the file name and the time
        // inside the entry cannot disagree. There is one file per day.
        const platform::TDateTime agora = platform::Now();
        const std::string arquivo = pasta + "/http_" + platform::FormatDateTime("yyyy_mm_dd", agora) + ".txt";
        // An entry is a rule of 52 signs, the time, the tag in brackets, the content and a blank
        // line. Tag and content pass through UmaLinha so that each keeps to its single line; in
        // the time pattern "nn" stands for minutes, since "mm" is the month.
        logarquivo::Gravar(arquivo, std::string(52, '=') + "\n" +
                                        platform::FormatDateTime("dd/mm/yyyy hh:nn:ss.zzz", agora) + "\n[" +
                                        logarquivo::UmaLinha(ATag) + "]\n" + logarquivo::UmaLinha(AContent) + "\n\n");
    } catch (...) {
    }
}

void TServicoSeguro::GravarLog(const std::string& sMsg) {
    // As in LogHTTP, a text over the limit raises an error to the caller, while trouble with the
    // folder or the file is ignored.
    RecusarLogGrande(sMsg.size());
    try {
        const std::string pasta = ExeFolder() + "QRCode";
        logarquivo::CriarPastas(pasta);
        const platform::TDateTime agora = platform::Now();
        // Each message is one line in the file of its day: on 9 March 2025 the file is
        // 09-03-25.txt and a line reads "09/03/2025 às 14:05:00 = " followed by the message.
        logarquivo::Gravar(pasta + "/" + platform::FormatDateTime("dd-mm-yy", agora) + ".txt",
                           platform::FormatDateTime("dd/mm/yyyy", agora) + " às " +
                               platform::FormatDateTime("hh:nn:ss", agora) + " = " + logarquivo::UmaLinha(sMsg) + "\n");
    } catch (...) {
    }
}
