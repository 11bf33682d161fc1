// uBPeLogEmissao: see the header.
#include "bpe/uBPeLogEmissao.h"

#include <chrono>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "base/KaUtils.h"
#include "host/Logs.Register.h"
#include "host/uLog.h"
#include "host/uLogArquivo.h"
#include "platform/core/Convert.h"
#include "platform/core/DateTime.h"

// Both clocks start at the same instant. etapa_ copies inicio_, which works because inicio_ is
// declared before it in the class; members initialise in declaration order.
TLogEmissaoBPe::TLogEmissaoBPe(std::string login)
    : login_(std::move(login)), inicio_(Relogio::now()), etapa_(inicio_) {}

std::string TLogEmissaoBPe::Arquivo() {
    return ExeFolder() + platform::FormatDateTime("dd_mm_yyyy", platform::Now()) + "_Emissao_BPe.txt";
}

// An exception leaving a destructor would end the process, so a failed last write is swallowed
// here.
TLogEmissaoBPe::~TLogEmissaoBPe() {
    try {
        Descarregar();
    } catch (...) {
    }
}

void TLogEmissaoBPe::Linha(const std::string& texto) {
    const long long agora = std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::system_clock::now().time_since_epoch()).count();
    // segundoArquivo_ starts at -1, so the first line builds the file name.
    if (agora != segundoArquivo_) {
        arquivoAtual_ = Arquivo();
        segundoArquivo_ = agora;
    }
    // The kept lines belong to the old file, so they go out before arquivo_ changes. On the first
    // line nothing is kept yet and Descarregar returns at once.
    if (arquivoAtual_ != arquivo_) {
        Descarregar();
        arquivo_ = arquivoAtual_;
    }
    const platform::TDateTime quando = LogNow();
    // Rounding to milliseconds before cutting to seconds keeps a time stored a hair below a whole
    // second from falling into the previous one. Half a day gives 43200000 ms, second 43200.
    const long long segundo = std::llround(quando.Value * 86400000.0) / 1000;
    if (segundo != segundoCarimbo_) {
        carimbo_ = platform::FormatDateTime("yyyy-mm-dd hh:nn:ss", quando);
        segundoCarimbo_ = segundo;
    }
    pendentes_ += carimbo_;
    pendentes_ += " - ";
    pendentes_ += logarquivo::UmaLinha(login_ + ": " + texto);
    pendentes_ += '\n';
}

void TLogEmissaoBPe::Descarregar() {
    if (pendentes_.empty()) return;
    std::string bloco;
    // The buffer is emptied before the write, so a write that raises is not repeated by the
    // destructor; those lines are lost.
    bloco.swap(pendentes_);
    // As TLog: the folder made when missing, the lines dropped when it cannot be.
    const std::filesystem::path pasta = std::filesystem::path(arquivo_).parent_path();
    std::error_code ec;
    if (!pasta.empty() && !std::filesystem::is_directory(pasta, ec)) {
        std::filesystem::create_directories(pasta, ec);
        if (!std::filesystem::is_directory(pasta, ec)) return;
    }
    logarquivo::Gravar(arquivo_, bloco);
}

void TLogEmissaoBPe::IniciarEtapa() { etapa_ = Relogio::now(); }

void TLogEmissaoBPe::Tempo() {
    Linha("Tempo: " + TempoEtapa());
    IniciarEtapa();
}

std::string TLogEmissaoBPe::TempoEtapa() const { return FormatarTempo(Relogio::now() - etapa_); }

std::string TLogEmissaoBPe::TempoTotal() const { return FormatarTempo(Relogio::now() - inicio_); }

std::string TLogEmissaoBPe::FormatarTempo(Relogio::duration d) {
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    // 3723045 ms gives "01:02:03:045". Hours are not wrapped at 24.
    return fmt::format("{:02}:{:02}:{:02}:{:03}", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
}

TLogConversaoBPe::TLogConversaoBPe(std::string login)
    : login_(std::move(login)), inicio_(Relogio::now()), etapa_(inicio_) {}

std::string TLogConversaoBPe::Arquivo() {
    return ExeFolder() + "Logs/" + platform::FormatDateTime("dd_mm_yyyy", platform::Now()) + "_Emissao_BPe.txt";
}

void TLogConversaoBPe::Linha(const std::string& texto) {
    std::error_code ec;
    std::filesystem::create_directories(ExeFolder() + "Logs", ec);
    TLog::Instance().WriteLog(Arquivo(), login_ + ": " + texto, true, false, true);
}

void TLogConversaoBPe::Passo(const std::string& rotulo) {
    Linha(rotulo);
    // The clock is read after the label is written, so that write counts in this step and the time
    // line's own write in the next.
    const auto agora = Relogio::now();
    Linha("Tempo: " + Segundos(agora - etapa_) + "s");
    etapa_ = agora;
}

std::string TLogConversaoBPe::TempoTotal() const { return Segundos(Relogio::now() - inicio_); }

std::string TLogConversaoBPe::Segundos(Relogio::duration d) {
    // Adding 50 rounds to the nearest tenth: 1249 ms gives 12, "1,2"; 1250 ms gives 13, "1,3".
    const long long decimos = (std::chrono::duration_cast<std::chrono::milliseconds>(d).count() + 50) / 100;
    return fmt::format("{},{}", decimos / 10, decimos % 10);
}
