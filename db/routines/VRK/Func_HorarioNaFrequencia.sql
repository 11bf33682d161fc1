-- 1 when the date is one of the schedule's listed dates, or a frequency of it in force
-- on the date (a validity not called off) runs on that weekday, or on that holiday when
-- it includes holidays; a frequency that excludes holidays does not run on one. A
-- holiday is national, or of the state of the line's granting authority. The schedule
-- search (Proc_ConsHorarios) writes the same rule into its own statement; the schedules
-- tests keep the two alike.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_HorarioNaFrequencia(pHorario_Id INT, pData DATE)
RETURNS INT
READS SQL DATA
BEGIN
  DECLARE vListada, vFeriado INT;
  -- The holiday of the line's state is looked up only on a date some holiday falls on:
  -- the search asks this of every schedule of a day, and most days are none.
  SELECT EXISTS (SELECT 1 FROM VRK.HorarioData d WHERE d.Horario_Id = pHorario_Id AND d.Data = pData),
         EXISTS (SELECT 1 FROM VRK.Feriado fe
                  WHERE (fe.Tipo = 'Móvel' AND fe.DataMovel = pData)
                     OR (fe.Tipo = 'Fixo' AND fe.Dia = DAY(pData) AND fe.Mes = MONTH(pData)))
    INTO vListada, vFeriado;
  IF vListada THEN
    RETURN 1;
  END IF;
  IF vFeriado THEN
    SET vFeriado = EXISTS (
      SELECT 1 FROM VRK.Feriado fe
       WHERE ((fe.Tipo = 'Móvel' AND fe.DataMovel = pData)
              OR (fe.Tipo = 'Fixo' AND fe.Dia = DAY(pData) AND fe.Mes = MONTH(pData)))
         AND (fe.UF_Id IS NULL OR fe.UF_Id = (SELECT pc.UF_Id FROM VRK.Horario h
                                                 JOIN VRK.Linha l ON l.Id = h.Linha_Id
                                                 LEFT JOIN VRK.PoderConcedente pc ON pc.Id = l.PoderConcedente_Id
                                                WHERE h.Id = pHorario_Id)));
  END IF;
  RETURN EXISTS (
    SELECT 1 FROM VRK.HorarioFrequencia hf
      JOIN VRK.Frequencia f ON f.Id = hf.Frequencia_Id
      JOIN VRK.FrequenciaVigencia fv ON fv.Frequencia_Id = f.Id
      JOIN VRK.Vigencia vg ON vg.Id = fv.Vigencia_Id
     WHERE hf.Horario_Id = pHorario_Id
       AND (vg.DataInicial IS NULL OR vg.DataInicial <= pData)
       AND (vg.DataFinal IS NULL OR vg.DataFinal >= pData)
       AND NOT EXISTS (SELECT 1 FROM VRK.VigenciaCancel vc WHERE vc.Vigencia_Id = vg.Id)
       AND (ELT(DAYOFWEEK(pData), f.Domingo, f.Segunda, f.Terca, f.Quarta, f.Quinta, f.Sexta, f.Sabado) = 1
            OR (vFeriado AND f.Feriado = 'Incluir'))
       AND NOT (vFeriado AND f.Feriado = 'Excluir'));
END //
DELIMITER ;
