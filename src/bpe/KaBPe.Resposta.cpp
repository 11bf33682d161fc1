/*
 * Turns the JSON replies of the BP-e service into plain structures and checks two texts that later
 * become part of file names. LerRespostaBPe and LerCertificadosBPe both parse through Analisar,
 * which applies the size and depth limits. The first hands the object to TratarRespostaBPe, which
 * uses LerErroBPe for an "erro" member; the second builds a list of certificates. The functions
 * share no state, and results go only to the caller's record or the returned value.
 */
#include "bpe/KaBPe.Resposta.h"

#include <climits>

#include <boost/json.hpp>

#include "platform/core/Convert.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"

namespace json = boost::json;

namespace {

constexpr unsigned kProfundidadeMaxima = 64;

// Size, syntax and depth failures all give false, and v is assigned only after a complete parse.
bool Analisar(std::string_view texto, json::value& v) {
    if (texto.size() > TamanhoMaximoResposta) return false;
    json::parse_options po;
    po.max_depth = kProfundidadeMaxima;
    boost::system::error_code ec;
    // Declared before lido so that it is destroyed after it: lido's memory belongs to this arena.
    // The arena ends with the function, which is why v receives a copy on the default storage.
    json::monotonic_resource mr;
    json::value lido = json::parse(json::string_view(texto.data(), texto.size()), ec, &mr, po);
    if (ec) return false;
    v = json::value(lido, json::storage_ptr());  // out of the parse's arena
    return true;
}

// The value's text as the service's JSON library gives it: a string without quotes,
// null as empty, anything else in its JSON form.
std::string TextoDoValor(const json::value& v) {
    if (v.is_string()) return std::string(v.get_string().data(), v.get_string().size());
    if (v.is_null()) return {};
    return json::serialize(v);
}

// Replies write their times as "dd/mm/yyyy hh:nn:ss"; anything else reads as now.
platform::TDateTime DataHora(const json::value& v) {
    platform::TDateTime d;
    if (platform::TryStrToDateTime(TextoDoValor(v), d)) return d;
    return platform::Now();
}

int32_t Inteiro(const json::value& v) {
    // Numbers within 32 bits are taken directly. Everything else goes through its text, so the
    // string "100" reads as 100, while 3000000000 or null ends in the conversion error.
    if (v.is_int64() && v.get_int64() >= INT32_MIN && v.get_int64() <= INT32_MAX) return int32_t(v.get_int64());
    return platform::StrToInt(TextoDoValor(v));
}

}  // namespace

// For {"detalhes":{"bpe":"x"}} the path becomes "erro.detalhes.bpe" and Mensagem is "x" with its
// quotes. Only the first member at each depth is followed; its siblings are ignored.
TAPIErro LerErroBPe(const json::value& erro) {
    TAPIErro e;
    std::string caminho = "erro";
    const json::value* v = &erro;
    // Nesting is bounded by the parse limit; a member-less object ends the walk.
    while (v->is_object() && !v->get_object().empty()) {
        const auto& primeiro = *v->get_object().begin();
        caminho += '.';
        caminho.append(primeiro.key().data(), primeiro.key().size());
        v = &primeiro.value();
    }
    if (v->is_string()) {
        // Lower case lets the path be compared directly with kErroDocumentoPassageiro.
        e.Identificacao = platform::LowerCase(caminho);
        e.Mensagem = json::serialize(*v);
    }
    return e;
}

// Members apply in the order of the object, so a later one wins where two set the same field:
// "erro" after "motivo" replaces Motivo. Unknown keys are ignored, and a flag is true only for a
// JSON true, not for 1 or "true". When an integer raises, the members before it are already in r.
void TratarRespostaBPe(const json::object& o, TKaBPe_Resposta& r) {
    for (const auto& par : o) {
        const std::string_view k(par.key().data(), par.key().size());
        const json::value& v = par.value();
        if (k == "tipo_ambiente") r.TipoAmbiente = Inteiro(v);
        else if (k == "versao_aplicacao") r.VersaoAplicacao = TextoDoValor(v);
        else if (k == "codigo_status") r.CodigoStatus = Inteiro(v);
        else if (k == "motivo") r.Motivo = TextoDoValor(v);
        else if (k == "status") r.Status = TextoDoValor(v);
        else if (k == "codigo_uf") r.CodigoUF = Inteiro(v);
        else if (k == "protocolo") r.Protocolo = TextoDoValor(v);
        else if (k == "protocolo_data_hora_recebimento" || k == "data_hora_recebimento")
            r.DataHoraRecebimento = DataHora(v);
        else if (k == "chave_de_acesso") r.ChaveAcesso = TextoDoValor(v);
        else if (k == "data_hora_retorno") r.DataHoraRetorno = DataHora(v);
        else if (k == "observacao") r.Observacao = TextoDoValor(v);
        else if (k == "url_qrcode") r.URLQRCode = TextoDoValor(v);
        else if (k == "url_consulta_publica") r.URLConsulta = TextoDoValor(v);
        else if (k == "erro") {
            const TAPIErro e = LerErroBPe(v);
            // Only this path sets a code; other errors leave CodigoStatus as it was and change
            // just Motivo.
            if (e.Identificacao == kErroDocumentoPassageiro) r.CodigoStatus = 1;
            r.Motivo = e.Identificacao + "\r\n" + e.Mensagem;
        } else if (k == "serie") r.Serie = Inteiro(v);
        else if (k == "numero") r.Numero = Inteiro(v);
        else if (k == "emitido") r.Emitido = v.is_bool() && v.get_bool();
        else if (k == "contingencia") r.Contingencia = v.is_bool() && v.get_bool();
    }
}

bool LerRespostaBPe(std::string_view texto, TKaBPe_Resposta& r) {
    json::value v;
    if (!Analisar(texto, v)) return false;
    if (!v.is_object()) throw platform::Exception("Resposta do BP-e não é um objeto JSON.");
    TratarRespostaBPe(v.get_object(), r);
    return true;
}

std::vector<TCertificadoBPe> LerCertificadosBPe(std::string_view texto) {
    json::value v;
    if (!Analisar(texto, v) || !v.is_array()) throw platform::Exception("Lista de certificados do BP-e inválida.");
    std::vector<TCertificadoBPe> lista;
    for (const json::value& item : v.get_array()) {
        if (!item.is_object()) continue;
        const json::object& o = item.get_object();
        const json::value* id = o.if_contains("id");
        int64_t n = 0;
        if (!id) continue;
        // An id may be a number or a string holding one, such as "12"; a fraction, a null or a
        // text that is not an integer drops the item.
        if (id->is_int64()) n = id->get_int64();
        else if (id->is_uint64() && id->get_uint64() <= uint64_t(INT64_MAX)) n = int64_t(id->get_uint64());
        else if (!id->is_string() || !platform::TryStrToInt64(TextoDoValor(*id), n)) continue;
        TCertificadoBPe c;
        c.CertificadoId = n;
        if (const json::value* e = o.if_contains("empresa")) {
            // Each entry with a "codigo" overwrites the one before, so of "01" and "02" the last
            // is kept. Without any, Empresa stays empty and the certificate is still listed.
            auto codigoDe = [&](const json::value& x) {
                if (!x.is_object()) return;
                if (const json::value* cod = x.get_object().if_contains("codigo")) c.Empresa = TextoDoValor(*cod);
            };
            if (e->is_array()) {
                for (const json::value& x : e->get_array()) codigoDe(x);
            } else {
                codigoDe(*e);
            }
        }
        // "1234567" is kept as "12345".
        if (platform::CharLength(c.Empresa) > 5) c.Empresa = platform::CharSubstr(c.Empresa, 0, 5);
        lista.push_back(std::move(c));
    }
    return lista;
}

// The code goes into a certificate's file name; ASCII letters and digits alone keep separators and
// dots out of that path.
bool CodigoEmpresaCertificadoValido(std::string_view codigo) {
    if (codigo.empty() || codigo.size() > 5) return false;
    for (char ch : codigo)
        if (!((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'))) return false;
    return true;
}

// Executar names the mirror file after this key, so the test must come before the path is built.
bool ChaveAcessoValida(std::string_view chave) {
    if (chave.size() != 44) return false;
    for (char ch : chave)
        if (ch < '0' || ch > '9') return false;
    return true;
}
