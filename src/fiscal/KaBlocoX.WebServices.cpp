// KaBlocoX.WebServices: see KaBlocoX.WebServices.h.
#include "fiscal/KaBlocoX.WebServices.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <zip.h>
#include <zlib.h>

#include "fiscal/KaBlocoX.EAD.h"
#include "fiscal/KaBlocoX.h"
#include "platform/core/Base64.h"
#include "platform/core/Convert.h"
#include "platform/core/DateTime.h"
#include "platform/net/Soap.h"

namespace soap = platform::net::soap;

namespace {

// Sends Bloco X documents and queries to the web service as SOAP 1.2 calls and keeps their
// answers. Executar drives an operation: it clears old results, has Definir work out address and
// namespace, wraps the DadosMsg of the derived class in an envelope, optionally checks the
// certificate's expiry, posts through Enviar and hands the reply text to TratarResposta. Files
// travel as a one-entry ZIP in Base64, built by CompactarXmlBlocoX and cached by TXmlCompactado
// until the text changes. Settings, log and the retry handler belong to the owner and are read at
// the time of the call.
constexpr const char* kNamespacePadrao = "http://tempuri.org/";
// What one log entry keeps of an envelope: a day of coupons can make a large file.
constexpr size_t kLimiteLog = 64 * 1024;

// Trailing slashes and spaces go in any mix, leading spaces too, so a path starting with "/" can
// be appended without doubling the slash. A text of nothing else comes back empty, which Definir
// treats as not configured.
std::string SemBarraFinal(std::string s) {
    while (!s.empty() && (s.back() == '/' || s.back() == ' ')) s.pop_back();
    size_t a = 0;
    while (a < s.size() && s[a] == ' ') ++a;
    return s.substr(a);
}

// rfind from position 0 is a prefix test. It is case-sensitive, so a scheme written in capitals is
// refused.
bool EnderecoHttp(const std::string& s) { return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0; }

// Drops an archive without writing it. This serves the failure paths; after a successful zip_close
// the pointer must be released first, or the archive would be freed twice.
struct FecharZip {
    void operator()(zip_t* z) const { zip_discard(z); }
};
// Gives up one reference to the source, which is freed when the last one goes.
struct LiberarFonte {
    void operator()(zip_source_t* s) const { zip_source_free(s); }
};
struct LiberarP12 {
    void operator()(PKCS12* p) const { PKCS12_free(p); }
};

// The certificate's expiry date, unset when it has none to read.
platform::TDateTime ValidadeCertificado(const std::string& arquivo, const std::string& senha) {
    // Has to come before PKCS12_parse, since older files need the RC2 provider.
    KaCarregarProvedoresCripto();
    std::ifstream f(arquivo, std::ios::binary);
    if (!f) throw EKaBlocoXException("Certificado não encontrado: " + arquivo);
    const std::string dados((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // d2i_PKCS12 advances the pointer it is given, hence a separate variable.
    const auto* p = reinterpret_cast<const unsigned char*>(dados.data());
    std::unique_ptr<PKCS12, LiberarP12> p12(d2i_PKCS12(nullptr, &p, long(dados.size())));
    EVP_PKEY* chave = nullptr;
    X509* cert = nullptr;
    // A file can parse and still hold no certificate, so cert is tested as well. Either output may
    // be null or set here, and both free functions accept null.
    if (!p12 || PKCS12_parse(p12.get(), senha.c_str(), &chave, &cert, nullptr) != 1 || !cert) {
        EVP_PKEY_free(chave);
        X509_free(cert);
        throw EKaBlocoXException("Erro ao ler o certificado " + arquivo + ": arquivo inválido ou senha incorreta");
    }
    struct tm t {};
    // X509_get0_notAfter lends a pointer into cert, so the date is converted before cert is freed.
    const int ok = ASN1_TIME_to_tm(X509_get0_notAfter(cert), &t);
    EVP_PKEY_free(chave);
    X509_free(cert);
    if (ok != 1) return {};
    // struct tm counts years from 1900 and months from 0: tm_year 125 with tm_mon 0 is January
    // 2025.
    return platform::EncodeDateTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

}  // namespace

namespace {

// Returned rather than thrown, so that the throw stands at the call site. The various ZIP failures
// share this one message, which points the user to supplying XMLZipado ready-made.
EKaBlocoXException FalhaZip() {
    return EKaBlocoXException(
        "O seu compilador não tem suporte nativo a ZipFile.\r\nInforme o XML já Zipado + Base64 em \"XMLZipado\"");
}

// Entries past 4 GiB need the archive's 64-bit records, which the library writes.
std::string CompactarComLibzip(const std::string& entrada, const std::string& bytes) {
    zip_error_t erro;
    zip_error_init(&erro);
    std::unique_ptr<zip_source_t, LiberarFonte> destino(zip_source_buffer_create(nullptr, 0, 0, &erro));
    zip_error_fini(&erro);
    if (!destino) throw FalhaZip();
    // The archive writes into `destino`, which outlives it to be read back.
    zip_source_keep(destino.get());
    // On success the archive takes over one reference to destino; the one added by zip_source_keep
    // remains for reading the result. z is declared after destino and so is destroyed before it.
    std::unique_ptr<zip_t, FecharZip> z(zip_open_from_source(destino.get(), ZIP_TRUNCATE, nullptr));
    if (!z) {
        // A failed open takes no reference, so the extra one is given back here and the unique_ptr
        // drops the other.
        zip_source_free(destino.get());
        throw FalhaZip();
    }
    // The last argument, 0, leaves the memory with the caller. The source refers to bytes without
    // copying, so bytes must stay alive and unchanged until zip_close.
    zip_source_t* conteudo = zip_source_buffer(z.get(), bytes.data(), bytes.size(), 0);
    if (!conteudo) throw FalhaZip();
    // The archive owns conteudo once it is added; after a negative index it still belongs to this
    // function, which frees it.
    const zip_int64_t idx = zip_file_add(z.get(), entrada.c_str(), conteudo, ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
        zip_source_free(conteudo);
        throw FalhaZip();
    }
    // The fastest Deflate level: a day's file is highly repetitive XML, and the archive is
    // sent at once, so time counts more than the last bytes.
    if (zip_set_file_compression(z.get(), zip_uint64_t(idx), ZIP_CM_DEFLATE, 1) < 0) throw FalhaZip();
    // Compression and writing happen here. When it fails the archive is still open, and z discards
    // it.
    if (zip_close(z.get()) < 0) throw FalhaZip();
    z.release();  // closed: freed by zip_close
    zip_stat_t st;
    if (zip_source_stat(destino.get(), &st) < 0 || zip_source_open(destino.get()) < 0) throw FalhaZip();
    std::string arquivo(size_t(st.size), '\0');
    // One read must deliver the whole archive; a short count is a failure, so no truncated ZIP is
    // encoded.
    const zip_int64_t lidos = zip_source_read(destino.get(), arquivo.data(), st.size);
    zip_source_close(destino.get());
    if (lidos < 0 || zip_uint64_t(lidos) != st.size) throw FalhaZip();
    return platform::Base64Encode(arquivo);
}


// Appends the low 16 bits, lowest byte first, as ZIP stores its numbers: 0x0314 becomes the bytes
// 14 03.
void Le16(std::string& s, uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
// The low half goes first: 0x12345678 becomes 78 56 34 12.
void Le32(std::string& s, uint32_t v) {
    Le16(s, v & 0xFFFF);
    Le16(s, v >> 16);
}

}  // namespace

// Returns the Base64 of a ZIP with the single entry entrada holding bytes. The layout is local
// header, name, Deflate data, central directory record and end record. The compressed data is
// written first, behind a gap left for the header, because the header carries the CRC and sizes.
std::string CompactarXmlBlocoX(const std::string& entrada, const std::string& bytes) {
    // One entry written here over zlib, in one Deflate call straight into the archive: the
    // library would copy a day's file twice on the way.
    if (bytes.size() >= 0xFFFFFFFFu || entrada.size() > 0xFFFF) return CompactarComLibzip(entrada, bytes);
    z_stream z{};
    // Raw Deflate at the fastest level: a day's file is highly repetitive XML, and the
    // archive is sent at once, so time counts more than the last bytes.
    if (deflateInit2(&z, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw FalhaZip();
    // The ZIP checksum covers the uncompressed text.
    const uint32_t crc = uint32_t(crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
    const time_t agora = std::time(nullptr);
    struct tm t {};
    localtime_r(&agora, &t);
    // DOS time: hours from bit 11, minutes from bit 5, seconds halved to fit five bits. 13:45:30
    // gives 26624 + 1440 + 15 = 28079, or 0x6DAF.
    const uint32_t hora = uint32_t((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
    // DOS date: years since 1980 from bit 9, month from bit 5, then the day. 9 March 2025 gives
    // 45, 3 and 9, or 0x5A69. An earlier year is written as 1980.
    const uint32_t data = uint32_t(((t.tm_year > 80 ? t.tm_year - 80 : 0) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
    // A plain ASCII name reads the same in the old code page and in UTF-8, so the flag is set just
    // for names with other bytes.
    bool ascii = true;
    for (unsigned char c : entrada) ascii = ascii && c < 0x80;
    const uint32_t flags = ascii ? 0 : 0x0800;  // the name in UTF-8
    // 30 is the fixed part of a local header: the 4-byte signature plus the 26 bytes of comum. The
    // two must agree, or the replace further down would shift the data.
    const size_t cabecalho = 30 + entrada.size();
    // Room for a tenth of the text first, as such a file compresses; more only when needed.
    std::string zip(cabecalho + bytes.size() / 10 + 4096, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = uInt(bytes.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        // Recomputed in every round, because resize may move the buffer; total_out says how much
        // is already in place. A text of 1,000,000 bytes with a 10-byte name starts with 104,136
        // bytes, 104,096 of them free for output.
        z.next_out = reinterpret_cast<Bytef*>(zip.data() + cabecalho + z.total_out);
        z.avail_out = uInt(zip.size() - cabecalho - z.total_out);
        rc = deflate(&z, Z_FINISH);
        // With Z_FINISH, Z_OK means that output space ran out before the end, and Z_BUF_ERROR with
        // no space left means the same. Both double the buffer and go on; another code ends the
        // loop.
        if (rc == Z_OK || (rc == Z_BUF_ERROR && z.avail_out == 0)) {
            rc = Z_OK;
            zip.resize(zip.size() * 2);
        }
    }
    const uint32_t compactado = uint32_t(z.total_out);
    // Freed before the result is tested, so a failure does not leak the stream.
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw FalhaZip();
    zip.resize(cabecalho + compactado);
    // Fields shared by the entry's local header and its central directory record.
    std::string comum;
    Le16(comum, 20);  // version needed: Deflate
    Le16(comum, flags);
    Le16(comum, 8);  // Deflate
    Le16(comum, hora);
    Le16(comum, data);
    Le32(comum, crc);
    Le32(comum, compactado);
    Le32(comum, uint32_t(bytes.size()));
    Le16(comum, uint32_t(entrada.size()));
    Le16(comum, 0);  // no extra field
    std::string local("PK\x03\x04", 4);
    local += comum;
    local += entrada;
    // local is exactly cabecalho bytes long, so it fills the gap without moving the compressed
    // data.
    zip.replace(0, cabecalho, local);
    // The central directory starts right after the data: a 10-byte name and 500 compressed bytes
    // put it at 30 + 10 + 500 = 540.
    const uint32_t inicioCentral = uint32_t(zip.size());
    zip.append("PK\x01\x02", 4);
    Le16(zip, 0x0314);  // made by: Unix, 2.0
    zip += comum;
    Le16(zip, 0);           // comment
    Le16(zip, 0);           // disk
    Le16(zip, 0);           // internal attributes
    Le32(zip, 0100644u << 16);  // a regular file, rw-r--r--
    Le32(zip, 0);           // local header at the start
    zip += entrada;
    // 46 fixed bytes plus the name, so 56 for a 10-byte name.
    const uint32_t tamanhoCentral = uint32_t(zip.size()) - inicioCentral;
    zip.append("PK\x05\x06", 4);
    // The end record: two disk numbers, the entry count on this disk and in total, the directory's
    // size and position, and an empty comment.
    Le16(zip, 0);
    Le16(zip, 0);
    Le16(zip, 1);
    Le16(zip, 1);
    Le32(zip, tamanhoCentral);
    Le32(zip, inicioCentral);
    Le16(zip, 0);
    return platform::Base64Encode(zip);
}

// An empty PastaLog turns logging off. The mutex is static, so writers in all instances of the
// process take turns and entries do not mix. A file that cannot be opened loses the entry without
// raising.
void TKaBlocoX::GravarLog(const std::string& mensagem) const {
    if (Configuracoes.Arquivos.PastaLog.empty()) return;
    static std::mutex trava;
    std::lock_guard<std::mutex> guarda(trava);
    const auto agora = platform::Now();
    std::filesystem::path pasta(Configuracoes.Arquivos.PastaLog);
    std::ofstream f(pasta / "logReducaoZ.txt", std::ios::binary | std::ios::app);
    f << platform::FormatDateTime("dd/mm/yyyy", agora) << " às " << platform::FormatDateTime("hh:nn:ss", agora)
      << " - " << mensagem << "\r\n";
}

void TXmlCompactado::SetXML(const std::string& v, std::shared_ptr<const std::string> compartilhado) {
    // The cached archive is dropped when the text differs. The address test comes first to spare
    // comparing a large text with itself.
    if (&v != xml_.get() && v != *xml_) arquivo_.clear();
    // The shared pointer is adopted only when it owns the very string passed as v; otherwise v is
    // copied, so xml_ does not depend on the caller's string.
    xml_ = compartilhado && compartilhado.get() == &v ? std::move(compartilhado) : std::make_shared<const std::string>(v);
}

// Compresses on first use and then returns the cached Base64, so a repeated call does not pay for
// it again. An empty XML gives an empty text, not a ZIP of an empty entry.
const std::string& TXmlCompactado::Calcular() {
    if (arquivo_.empty() && !xml_->empty()) arquivo_ = CompactarXmlBlocoX(entrada_, *xml_);
    return arquivo_;
}

// Elemento serves several purposes: the request element, the end of the SOAP action, the reply
// element's name and part of the saved file names.
TWebServiceBlocoX::TWebServiceBlocoX(TKaBlocoX& Owner, const char* Classe, TEndpoint Endpoint, TNamespace Ns,
                                     const char* Elemento)
    : owner_(Owner), classe_(Classe), elemento_(Elemento), endpoint_(Endpoint), ns_(Ns) {}

void TWebServiceBlocoX::Clear() { retornoWS_.clear(); }

// The first component to recognise the text wins. A null result is valid for SetXML, which then
// makes its own copy.
std::shared_ptr<const std::string> TWebServiceBlocoX::ArquivoDoComponente(const std::string& xml) const {
    if (auto r = owner_.ReducoesZ.CompartilharAssinado(xml)) return r;
    return owner_.Estoque.CompartilharAssinado(xml);
}

std::string TWebServiceBlocoX::DadosXml(const std::string& xml) const {
    return UsarCData ? "<pXml><![CDATA[" + xml + "]]></pXml>" : "<pXml>" + xml + "</pXml>";
}

// Must run before the envelope is built, since that needs servico_. Missing settings raise here,
// before anything is saved or sent.
void TWebServiceBlocoX::Definir() {
    const auto& ws = owner_.Configuracoes.WebServices;
    const std::string base = SemBarraFinal(ws.Ambiente == taProducao ? ws.URLProducao : ws.URLHomologacao);
    if (base.empty() || !EnderecoHttp(base)) throw EKaBlocoXException("URL não definida para: " + classe_);
    url_ = base + (endpoint_ == TEndpoint::Recepcao ? "/wsDfeSiv/Recepcao.asmx" : "/wsDfeSiv/BlocoX.asmx");
    // Enviar on Recepcao is the one call without the query: it posts to /wsDfeSiv/Recepcao.asmx,
    // while Validar posts to /wsDfeSiv/Recepcao.asmx?op=Validar.
    if (endpoint_ == TEndpoint::BlocoX || elemento_ != "Enviar") url_ += "?op=" + elemento_;
    if (ns_ == TNamespace::Padrao) {
        servico_ = kNamespacePadrao;
    } else {
        // The namespace comes from the production address even when the call goes to homologation,
        // so these operations need URLProducao in both environments.
        const std::string producao = SemBarraFinal(ws.URLProducao);
        if (producao.empty()) throw EKaBlocoXException("Servico não definido para: " + classe_);
        servico_ = producao + "/wsDfeSiv/";
    }
    if (elemento_.empty()) throw EKaBlocoXException("SoapAction não definido para: " + classe_);
    soapAction_ = servico_ + elemento_;
}

// Keeping copies must not stop a transmission: a folder that cannot be created or a file that
// cannot be opened is passed over. Two saves with the same time stamp, element and prefix share a
// name, and the later replaces the earlier.
void TWebServiceBlocoX::Salvar(const std::string& prefixo, const std::string& texto) const {
    const auto& a = owner_.Configuracoes.Arquivos;
    if (!a.Salvar || a.PathSalvar.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(a.PathSalvar, ec);
    const std::string nome =
        platform::FormatDateTime("yyyymmddhhnnsszzz", platform::Now()) + "-" + elemento_ + "-" + prefixo + ".xml";
    std::ofstream(std::filesystem::path(a.PathSalvar) / nome, std::ios::binary) << texto;
}

// Posts until a reply is Ok or no retry is wanted. Failures are logged and reported to
// OnTransmitError, and false is returned instead of an exception for HTTP and platform errors.
// resposta is set just on success.
bool TWebServiceBlocoX::Enviar(const std::string& envelope, std::string& resposta) {
    const auto& cfg = owner_.Configuracoes;
    platform::net::HttpClient cliente;
    cliente.TimeoutMs = cfg.WebServices.TimeoutMs;
    // Connecting gets at most 30 seconds: a TimeoutMs of 60000 gives 30000, one of 10000 stays
    // 10000.
    cliente.ConnectTimeoutMs = std::min(cfg.WebServices.TimeoutMs, 30000L);
    cliente.FollowRedirects = false;
    for (int tentativa = 1;; ++tentativa) {
        int http = 0, interno = 0;
        std::string motivo;
        try {
            const auto r = soap::Post12(cliente, url_, soapAction_, envelope);
            if (r.Ok()) {
                resposta = r.Body;
                return true;
            }
            http = r.StatusCode;
            motivo = r.StatusText;
        } catch (const platform::net::HttpError& e) {
            // The added 1 keeps an error kind numbered 0 apart from interno 0, which means that
            // the server answered with a failing status. -1 marks other platform exceptions.
            interno = int(e.Kind()) + 1;
            motivo = e.what();
        } catch (const platform::Exception& e) {
            interno = -1;
            motivo = e.what();
        }
        owner_.GravarLog("Erro ao tansmitir: " + motivo + "\r\nHttp: " + std::to_string(http) +
                         " Interno: " + std::to_string(interno) + "\r\nUrl: " + url_ + "\r\nEnviado: " +
                         envelope.substr(0, kLimiteLog));
        bool retentar = false, tratado = false;
        if (owner_.OnTransmitError) owner_.OnTransmitError(http, interno, url_, envelope, soapAction_, retentar, tratado);
        // Retrying takes a handler that sets retentar; without one there is a single attempt. With
        // MaxTentativas 3, attempts 1 and 2 may be repeated and the third returns false. A limit
        // of 0 still allows the first post.
        if (!retentar || tentativa >= cfg.WebServices.MaxTentativas) return false;
    }
}

// Configuration, certificate and compression problems raise; a failed transmission or unreadable
// reply returns false. True says that the reply text was not empty; what the authority decided is
// in the fields set by TratarResposta.
bool TWebServiceBlocoX::Executar() {
    Clear();
    Definir();
    const std::string envelope = soap::Envelope12(elemento_, servico_, DadosMsg());
    const auto& cert = owner_.Configuracoes.Certificados;
    if (cert.VerificarValidade && !cert.ArquivoPFX.empty()) {
        const platform::TDateTime validade = ValidadeCertificado(cert.ArquivoPFX, cert.Senha);
        // An expiry date that could not be read arrives as 0 and does not block the call.
        if (validade.Value != 0 && validade.Value < platform::Now().Value) {
            const std::string msg =
                "Data de Validade do Certificado já expirou: " + platform::FormatDateTime("dd/mm/yyyy", validade);
            owner_.GravarLog(msg);
            throw EKaBlocoXException(msg);
        }
    }
    // Saved before posting, so the request is on disk even when the transmission fails.
    Salvar(PrefixoEnviado(), envelope);
    std::string resposta;
    if (!Enviar(envelope, resposta)) return false;
    Salvar("resposta", resposta);
    try {
        // The two endpoints name their reply element differently: "EnviarResponse" on Recepcao,
        // "TransmitirArquivoResult" on BlocoX.
        retornoWS_ = TextoRespostaBlocoX(
            resposta, elemento_ + (endpoint_ == TEndpoint::Recepcao ? "Response" : "Result"));
        TratarResposta();
    } catch (const std::exception& e) {
        owner_.GravarLog(std::string("Erro ao ler a resposta de ") + classe_ + ": " + e.what());
        // Wipes what TratarResposta may have filled in before it failed, so no half-read answer is
        // left.
        Clear();
        return false;
    }
    return !retornoWS_.empty();
}

// ---- Operations ----

TEnviarBlocoX::TEnviarBlocoX(TKaBlocoX& o)
    : TWebServiceBlocoX(o, "TEnviarBlocoX", TEndpoint::Recepcao, TNamespace::Padrao, "Enviar") {}
// xml_ is left alone: Executar calls Clear before DadosMsg, which still needs the file.
void TEnviarBlocoX::Clear() {
    TWebServiceBlocoX::Clear();
    SituacaoProcCod = 0;
    SituacaoProcStr.clear();
    Recibo.clear();
    Tipo.clear();
    Versao.clear();
    Mensagem.clear();
    BlocoXRetorno = {};
}
// Base64 has no markup characters, so the text goes in without escaping.
std::string TEnviarBlocoX::DadosMsg() { return "<pXmlZipado>" + xml_.Calcular() + "</pXmlZipado>"; }
// A reply without a Resposta group leaves BlocoXRetorno reset, and the copies below become empty
// and 0 with it.
void TEnviarBlocoX::TratarResposta() {
    BlocoXRetorno.LerXml(RetornoWS());
    SituacaoProcCod = BlocoXRetorno.SituacaoProcCod;
    SituacaoProcStr = BlocoXRetorno.SituacaoProcStr;
    Recibo = BlocoXRetorno.Recibo;
    Tipo = BlocoXRetorno.Tipo;
    Versao = BlocoXRetorno.Versao;
    Mensagem = BlocoXRetorno.Mensagem;
}

TConsultarBlocoX::TConsultarBlocoX(TKaBlocoX& o)
    : TWebServiceBlocoX(o, "TConsultarBlocoX", TEndpoint::Recepcao, TNamespace::Padrao, "Consultar") {}
// Recibo is kept, because DadosMsg reads it right after Executar has called Clear.
void TConsultarBlocoX::Clear() {
    TWebServiceBlocoX::Clear();
    SituacaoProcCod = 0;
    BlocoXRetorno = {};
}
std::string TConsultarBlocoX::DadosMsg() { return "<pRecibo>" + Recibo + "</pRecibo>"; }
void TConsultarBlocoX::TratarResposta() {
    BlocoXRetorno.LerXml(RetornoWS());
    // Recibo is both input and output: the answer replaces it, with an empty text if the answer
    // has none, so set it again before repeating the query.
    Recibo = BlocoXRetorno.Recibo;
    SituacaoProcCod = BlocoXRetorno.SituacaoProcCod;
}

TValidarBlocoX::TValidarBlocoX(TKaBlocoX& o)
    : TWebServiceBlocoX(o, "TValidarBlocoX", TEndpoint::Recepcao, TNamespace::Padrao, "Validar") {}
std::string TValidarBlocoX::DadosMsg() {
    // The document travels as the text of pXml, so its own markup is escaped to keep it from
    // becoming part of the envelope.
    return "<pXml>" + soap::EscaparTexto(XML) + "</pXml><pValidarPafEcfEEcf>" +
           (ValidarPafEcfEEcf ? "true" : "false") + "</pValidarPafEcfEEcf><pValidarAssinaturaDigital>" +
           (ValidarAssinaturaDigital ? "true" : "false") + "</pValidarAssinaturaDigital>";
}

TTransmitirArquivoBlocoX::TTransmitirArquivoBlocoX(TKaBlocoX& o)
    : TWebServiceBlocoX(o, "TTransmitirArquivoBlocoX", TEndpoint::BlocoX, TNamespace::Servico, "TransmitirArquivo") {}
// As in TEnviarBlocoX, the file in xml_ survives, since DadosMsg is called afterwards.
void TTransmitirArquivoBlocoX::Clear() {
    TWebServiceBlocoX::Clear();
    Recibo.clear();
    SituacaoProcStr.clear();
    Mensagem.clear();
    SituacaoProcCod = 0;
    BlocoXRetorno = {};
}
std::string TTransmitirArquivoBlocoX::DadosMsg() {
    return "<pXmlCompactado>" + xml_.Calcular() + "</pXmlCompactado>";
}
void TTransmitirArquivoBlocoX::TratarResposta() {
    BlocoXRetorno.LerXml(RetornoWS());
    Recibo = BlocoXRetorno.Recibo;
    SituacaoProcCod = BlocoXRetorno.SituacaoProcCod;
    SituacaoProcStr = BlocoXRetorno.SituacaoProcStr;
    Mensagem = BlocoXRetorno.Mensagem;
}

// Fixes endpoint and namespace for the queries below, which therefore need URLProducao in either
// environment.
TWebServiceBlocoXConsulta::TWebServiceBlocoXConsulta(TKaBlocoX& o, const char* classe, const char* elemento,
                                                     const char* prefixoEnviado)
    : TWebServiceBlocoX(o, classe, TEndpoint::BlocoX, TNamespace::Servico, elemento), prefixo_(prefixoEnviado) {}
void TWebServiceBlocoXConsulta::Clear() {
    TWebServiceBlocoX::Clear();
    SituacaoOperCod = 0;
    SituacaoOperStr.clear();
}

TConsultarProcessamentoArquivoBlocoX::TConsultarProcessamentoArquivoBlocoX(TKaBlocoX& o)
    : TWebServiceBlocoXConsulta(o, "TConsultarProcessamentoArquivoBlocoX", "ConsultarProcessamentoArquivo") {}
TConsultarHistoricoArquivoBlocoX::TConsultarHistoricoArquivoBlocoX(TKaBlocoX& o)
    : TWebServiceBlocoXConsulta(o, "TConsultarHistoricoArquivoBlocoX", "ConsultarHistoricoArquivo") {}
TListarArquivosBlocoX::TListarArquivosBlocoX(TKaBlocoX& o)
    : TWebServiceBlocoXConsulta(o, "TListarArquivosBlocoX", "ListarArquivos") {}
void TListarArquivosBlocoX::Clear() {
    TWebServiceBlocoXConsulta::Clear();
    IE.clear();
}
TDownloadArquivoBlocoX::TDownloadArquivoBlocoX(TKaBlocoX& o)
    : TWebServiceBlocoXConsulta(o, "TDownloadArquivoBlocoX", "DownloadArquivo") {}
// Dropping Arquivo keeps ExtrairArquivo from writing the file of an earlier download after a
// failed one.
void TDownloadArquivoBlocoX::Clear() {
    TWebServiceBlocoXConsulta::Clear();
    Arquivo.clear();
}
// Returns an empty text on success and a message on failure. It is also empty when there is no
// Arquivo, in which case no file is created. The decoded bytes are written as they came, without
// unpacking.
std::string TDownloadArquivoBlocoX::ExtrairArquivo(const std::string& FileName) const {
    if (Arquivo.empty()) return {};
    std::string bytes;
    if (!platform::Base64Decode(Arquivo, bytes) || bytes.empty())
        return "O seu compilador não tem suporte nativo a ZipFile.\r\nNão foi possível descompactar os dados "
               "retornados.";
    std::ofstream f(FileName, std::ios::binary | std::ios::trunc);
    if (!f) return "Não foi possível extrair os dados retornados.\r\nErro: não foi possível criar " + FileName;
    f << bytes;
    // Closing flushes the buffer, so a full disk may show up just here; hence the second test of
    // f.
    f.close();
    if (!f) return "Não foi possível extrair os dados retornados.\r\nErro: falha ao gravar " + FileName;
    return {};
}
TCancelarArquivoBlocoX::TCancelarArquivoBlocoX(TKaBlocoX& o)
    : TWebServiceBlocoXConsulta(o, "TCancelarArquivoBlocoX", "CancelarArquivo") {}
TReprocessarArquivoBlocoX::TReprocessarArquivoBlocoX(TKaBlocoX& o)
    : TWebServiceBlocoXConsulta(o, "TReprocessarArquivoBlocoX", "ReprocessarArquivo") {}
TConsultarPendenciasContribuinteBlocoX::TConsultarPendenciasContribuinteBlocoX(TKaBlocoX& o)
    : TWebServiceBlocoXConsulta(o, "TConsultarPendenciasContribuinteBlocoX", "ConsultarPendenciasContribuinte") {}
void TConsultarPendenciasContribuinteBlocoX::Clear() {
    TWebServiceBlocoXConsulta::Clear();
    IE.clear();
}
// The one query that passes its own prefix instead of the default.
TConsultarPendenciasDesenvolvedorPafEcfBlocoX::TConsultarPendenciasDesenvolvedorPafEcfBlocoX(TKaBlocoX& o)
    : TWebServiceBlocoXConsulta(o, "TConsultarPendenciasDesenvolvedorPafEcfBlocoX",
                                "ConsultarPendenciasDesenvolvedorPafEcf", "blx-cdv") {}

// The twelve operations share one owner, so a change to its settings reaches each of them at its
// next Executar.
TKaBlocoX_WebServices::TKaBlocoX_WebServices(TKaBlocoX& o)
    : EnviarBlocoX(o),
      ConsultarBlocoX(o),
      ValidarBlocoX(o),
      TransmitirArquivoBlocoX(o),
      ConsultarProcessamentoArquivoBlocoX(o),
      ConsultarHistoricoArquivoBlocoX(o),
      ListarArquivosBlocoX(o),
      DownloadArquivoBlocoX(o),
      CancelarArquivoBlocoX(o),
      ReprocessarArquivoBlocoX(o),
      ConsultarPendenciasContribuinteBlocoX(o),
      ConsultarPendenciasDesenvolvedorPafEcfBlocoX(o) {}
