// uBPeLogEmissao: the daily issue log of a sale ticket's BP-e. One file a day in the
// instance folder ("DD_MM_YYYY_Emissao_BPe.txt"), each line stamped with the local
// date-time, " - ", the caller's login, ": " and the text, as TLog writes its lines. A
// writer keeps its lines (each stamped when it is written) and appends them together, in one
// write under the file's process-wide lock: when asked (before anything that may keep the
// call waiting: a request to an outside service, a print), when the day's file changes, and
// when the writer goes. Sessions issuing at the same time never interleave inside a line or
// lose one, and a call costs one append instead of one per line.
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
    // Appends what is still kept; a failure then is not reported (the call is over).
    ~TLogEmissaoBPe();
    TLogEmissaoBPe(const TLogEmissaoBPe&) = delete;
    TLogEmissaoBPe& operator=(const TLogEmissaoBPe&) = delete;

    // One line; an empty text gives the login and ": " alone.
    void Linha(const std::string& texto);
    // Appends the lines kept so far; a failure to write raises.
    void Descarregar();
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
    std::string arquivo_;   // the file of the lines kept
    std::string pendentes_;
    // A call writes dozens of lines a second: the stamp and the day's file are made again
    // only when the second they stand for has passed.
    long long segundoCarimbo_ = -1;
    std::string carimbo_;
    long long segundoArquivo_ = -1;
    std::string arquivoAtual_;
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
