// uBPeLogEmissao: the daily issue log of a sale ticket's BP-e. One file a day in the
// instance folder ("DD_MM_YYYY_Emissao_BPe.txt"), each line stamped with the local
// date-time, " - ", the caller's login, ": " and the text. Lines of every session go to the
// same file through TLog, which appends under the process's log lock, so sessions issuing
// at the same time never interleave or lose a line.
//
// A writer belongs to one issue call: it keeps the start of the call and of the current
// stage, so "Tempo: hh:mm:ss:zzz" lines say how long a stage or the whole call took.
#pragma once

#include <chrono>
#include <string>

class TLogEmissaoBPe {
public:
    using Relogio = std::chrono::steady_clock;

    explicit TLogEmissaoBPe(std::string login);

    // One line; an empty text gives the login and ": " alone.
    void Linha(const std::string& texto);
    // Opens a stage: the stage times count from here.
    void IniciarEtapa();
    // "Tempo: " and the time since the stage opened, then the next stage opens.
    void Tempo();
    // The time since the stage opened, "hh:mm:ss:zzz".
    std::string TempoEtapa() const;
    // The time since the call began, "hh:mm:ss:zzz".
    std::string TempoTotal() const;
    // The file of today's lines.
    static std::string Arquivo();

    // "hh:mm:ss:zzz" of a duration.
    static std::string FormatarTempo(Relogio::duration d);

private:
    std::string login_;
    Relogio::time_point inicio_;
    Relogio::time_point etapa_;
};

// The daily log of the voucher conversion: "Logs/" in the instance folder,
// "DD_MM_YYYY_Emissao_BPe.txt", each line the caller's login, ": " and the text, stamped by
// TLog. Each step is followed by "Tempo: " and its seconds with one decimal (a decimal
// comma, as the process formats numbers) and "s".
class TLogConversaoBPe {
public:
    using Relogio = std::chrono::steady_clock;

    explicit TLogConversaoBPe(std::string login);

    void Linha(const std::string& texto);
    // The step's label, then its time; the next step starts here.
    void Passo(const std::string& rotulo);
    // "0,0" seconds since the call began.
    std::string TempoTotal() const;
    static std::string Arquivo();
    static std::string Segundos(Relogio::duration d);

private:
    std::string login_;
    Relogio::time_point inicio_;
    Relogio::time_point etapa_;
};
